#include "port_status.h"

#include <QWidget>

#include <array>

namespace qmx {

namespace {

struct StateText {
    const char16_t *zh;
    const char16_t *en;
};

// In State order; %1 is the port's entry ("COM3").
constexpr std::array<StateText, 3> stateTexts{{
    {u"串行口 %1 已打开", u"Serial port %1 open"},
    {u"没有打开的串行口：显示的数值不是来自控制器", u"No serial port open: the values shown do "
                                                    u"not come from the controller"},
    {u"串行口 %1 连接已断开，请在参数设置页重新选择串行口",
     u"Serial port %1 lost: the line went away; choose the port again on the parameter page"},
}};

// The address panel (its box and texts, but the address itself, whose tooltip is its own), the
// Txd/Rxd panel and the port list.
constexpr std::array shownOn{"Hint_Label(5)", "Label2(1)", "Hint_Label(0)", "Hint_Label(2)",
                             "Label5(0)",     "Label5(1)", "Com_Combo"};

} // namespace

PortStatus::PortStatus(Port &port, std::uint8_t langFlag, QWidget *root, QObject *parent)
    : QObject(parent), m_port(port), m_langFlag(langFlag), m_root(root) {
    connect(&m_port, &Port::lineLost, this, [this] { show(State::Lost); });
    show(State::None);
}

void PortStatus::refresh() {
    m_number = m_port.commPort();
    show(m_port.portOpen() ? State::Open : State::None);
}

QString PortStatus::text() const {
    const StateText &t = stateTexts[static_cast<std::size_t>(m_state)];
    QString s = QString::fromUtf16(m_langFlag == 1 ? t.en : t.zh);
    return m_state == State::None ? s : s.arg(QStringLiteral("COM%1").arg(m_number));
}

void PortStatus::show(State s) {
    m_state = s;
    const QString tip = text();
    for (const char *name : shownOn)
        if (auto *w = m_root->findChild<QWidget *>(QLatin1String(name)))
            w->setToolTip(tip);
}

} // namespace qmx
