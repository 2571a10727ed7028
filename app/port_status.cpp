#include "port_status.h"

#include "port_map.h"
#include "texts.h"

#include <QLabel>
#include <QWidget>

#include <array>

namespace qmx {

namespace {

// The address panel (its box and texts, but the address itself, whose tooltip is its own), the
// Txd/Rxd panel and the port list.
constexpr std::array shownOn{"Hint_Label(5)", "Label2(1)", "Hint_Label(0)", "Hint_Label(2)",
                             "Label5(0)",     "Label5(1)", "Com_Combo",     "Port_State_Label"};

} // namespace

PortStatus::PortStatus(Port &port, Language language, QWidget *root, QObject *parent)
    : QObject(parent), m_port(port), m_language(language), m_root(root) {
    connect(&m_port, &Port::lineLost, this, [this] { show(State::Lost); });
    show(State::None);
}

void PortStatus::refresh(int number) {
    m_number = number;
    show(m_port.isOpen() ? State::Open : State::None);
}

QString PortStatus::text() const {
    // A lost port's tip is the status bar's note word for word: it reopens by itself.
    static constexpr Text texts[] = {Text::PortOpenTip, Text::PortNoneTip, Text::PortLostStatus};
    const QString s = qmx::text(texts[static_cast<std::size_t>(m_state)], m_language);
    if (m_state == State::None)
        return s;
    const QString name = QStringLiteral("COM%1").arg(m_number);
    // Where the operator's port map file sends the port: a converter's address or a device.
    const PortMap map = readPortMap();
    const auto mapped = map.devices.find(m_number);
    if (mapped == map.devices.end())
        return s.arg(name);
    return s.arg(name) + u'\n' +
           qmx::text(Text::PortMappedTip, m_language).arg(name, mapped->second);
}

QString PortStatus::shortText() const {
    static constexpr Text texts[] = {Text::PortStateOpen, Text::PortStateNone, Text::PortStateLost};
    const QString s = qmx::text(texts[static_cast<std::size_t>(m_state)], m_language);
    return m_state == State::None ? s : s.arg(QStringLiteral("COM%1").arg(m_number));
}

void PortStatus::show(State s) {
    m_state = s;
    const QString tip = text();
    for (const char *name : shownOn)
        if (auto *w = m_root->findChild<QWidget *>(QLatin1String(name))) {
            w->setToolTip(tip);
            // Said the same way to a screen reader, whatever it takes the description from.
            w->setAccessibleDescription(tip);
        }
    if (auto *label = m_root->findChild<QLabel *>(QStringLiteral("Port_State_Label"))) {
        label->setText(shortText());
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, s == State::Open ? QColor(0, 110, 0) : QColor(192, 0, 0));
        label->setPalette(p);
    }
}

} // namespace qmx
