#pragma once
// Brings a lost port back: once the line went away (an adapter pulled out, a simulator stopped),
// port COMn is tried again at an interval until it opens, resolving COMn afresh each time (its
// link may point at a new device). Never while an exchange holds the link. No widgets.

#include "link.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace qmx {

class PortReopener : public QObject {
    Q_OBJECT
public:
    static constexpr int RetryIntervalMs = 1000;

    // `number` gives the port to reopen when the time comes: the one last chosen.
    PortReopener(Link &link, std::function<int()> number, QObject *parent = nullptr);

    // The port was lost and has not come back yet.
    bool waiting() const { return m_timer.isActive(); }
    // The operator chose a port meanwhile: nothing more to bring back.
    void stop() { m_timer.stop(); }
    // Port `number` is open now. Whether a link of the port map named its device is noted: such
    // a port comes back only through its link, never through the fixed fallback device the
    // number has while the link is gone.
    void noteOpened(int number);

signals:
    void lost();
    void reopened(int number);

private:
    void tryOnce();

    Link &m_link;
    std::function<int()> m_number;
    QTimer m_timer;
    bool m_linked = false;
};

} // namespace qmx
