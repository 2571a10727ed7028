#include "port_reopen.h"

#include "port_map.h"
#include "port_selection.h"

#include <QFileInfo>

#include <utility>

namespace qmx {

PortReopener::PortReopener(Link &link, std::function<int()> number, QObject *parent)
    : QObject(parent), m_link(link), m_number(std::move(number)) {
    m_timer.setInterval(RetryIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PortReopener::tryOnce);
    connect(&m_link.port(), &Port::lineLost, this, [this] {
        m_timer.start();
        emit lost();
    });
    connect(&m_link, &Link::shuttingDown, this, &PortReopener::stop);
}

namespace {
// A port the port map file names (a converter's address or a device) is tried again as the file
// says; only one that a link names waits for its link.
bool hasLink(int number) {
    if (readPortMap().devices.count(number) != 0)
        return false;
    return QFileInfo(portLinksDir() + QStringLiteral("/COM%1").arg(number)).isSymLink();
}
} // namespace

void PortReopener::noteOpened(int number) {
    m_linked = hasLink(number);
}

void PortReopener::tryOnce() {
    Port &port = m_link.port();
    if (port.isOpen()) { // opened meanwhile by other means
        m_timer.stop();
        return;
    }
    const int number = m_number();
    if (m_linked && !hasLink(number))
        return; // its link is not back yet

    bool opened = false;
    // Opening is no exchange, but it must not cut into one: a held link waits for the next try.
    m_link.tryRunExclusive([&] {
        try {
            openingSequence(port, number);
            opened = true;
        } catch (const PortError &) {
            try {
                if (port.isOpen())
                    port.close(); // half opened: closed again, tried again later
            } catch (const PortError &) {
                // Already gone again.
            }
        }
    });
    if (!opened)
        return;
    m_timer.stop();
    qCInfo(lcWire).noquote() << QStringLiteral("COM%1 reopened").arg(number);
    emit reopened(number);
}

} // namespace qmx
