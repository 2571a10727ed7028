#pragma once
// Brings a lost port back: once the line went away (an adapter pulled out, a simulator stopped, a
// converter restarted), its device is tried again at an interval until it opens, a COMn resolved
// afresh each time (its link may point at a new device). Never while an exchange holds the link.
// No widgets: the window and the command line's monitor both use it.

#include "link.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace qmx {

class PortReopener : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryIntervalMs = 1000;

    // `device` gives the port to reopen when the time comes: the one last chosen.
    PortReopener(Link &link, std::function<PortDevice()> device, QObject *parent = nullptr);

    // The port was lost and has not come back yet.
    bool waiting() const { return m_timer.isActive(); }
    // The operator chose a port meanwhile: nothing more to bring back.
    void stop() { m_timer.stop(); }
    // `device` is open now. Whether a link of the port map named it is noted: such a port comes
    // back only through its link, never through the fixed fallback device the number has while
    // the link is gone.
    void noteOpened(const PortDevice &device);

signals:
    void lost();
    void reopened();

private:
    void tryOnce();

    Link &m_link;
    std::function<PortDevice()> m_device;
    QTimer m_timer;
    bool m_linked = false;
};

} // namespace qmx
