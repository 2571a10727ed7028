#include "port_reopen.h"

#include "port_map.h"
#include "port_selection.h"

#include <QFileInfo>

#include <utility>

namespace qmx {

PortReopener::PortReopener(Link &link, std::function<PortDevice()> device, QObject *parent)
    : QObject(parent), m_link(link), m_device(std::move(device)) {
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
// says; only one that a link names waits for its link. A device named as it is has no link.
bool hasLink(const PortDevice &device) {
    if (!device.number || readPortMap().devices.count(*device.number) != 0)
        return false;
    return QFileInfo(portLinksDir() + QStringLiteral("/COM%1").arg(*device.number)).isSymLink();
}
} // namespace

void PortReopener::noteOpened(const PortDevice &device) {
    m_linked = hasLink(device);
}

void PortReopener::tryOnce() {
    Port &port = m_link.port();
    if (port.isOpen()) { // opened meanwhile by other means
        m_timer.stop();
        return;
    }
    const PortDevice device = m_device();
    if (m_linked && !hasLink(device))
        return; // its link is not back yet

    bool opened = false;
    // Opening is no exchange, but it must not cut into one: a held link waits for the next try.
    m_link.tryRunExclusive([&] {
        try {
            openingSequence(port, device);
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
    qCInfo(lcWire).noquote() << device.name() << "reopened";
    emit reopened();
}

} // namespace qmx
