#include "port_status.h"

#include "port_map.h"
#include "texts.h"

#include <QWidget>

#include <array>

namespace qmx {

namespace {

// The address panel (its box and texts, but the address itself, whose tooltip is its own), the
// Txd/Rxd panel and the port list.
constexpr std::array shownOn{"Hint_Label(5)", "Label2(1)", "Hint_Label(0)", "Hint_Label(2)",
                             "Label5(0)",     "Label5(1)", "Com_Combo"};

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
    static constexpr Text texts[] = {Text::PortOpenTip, Text::PortNoneTip, Text::PortLostTip};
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

void PortStatus::show(State s) {
    m_state = s;
    const QString tip = text();
    for (const char *name : shownOn)
        if (auto *w = m_root->findChild<QWidget *>(QLatin1String(name)))
            w->setToolTip(tip);
}

} // namespace qmx
