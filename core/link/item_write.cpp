/*
 * Sends one write frame in series of TriesPerSeries tries until an echo confirms it; between
 * series a callback decides whether to go on, and a shutdown ends it.
 */
#include "item_write.h"

namespace qmx {

bool writeItem(Link &link, std::uint8_t item, quint16 value,
               const std::function<bool()> &retryAfterFailures, EchoResult *lastEcho) {
    const CommandFrame frame = commandFrame(Func::Write, item, value);
    for (;;) {
        for (int i = 0; i < TriesPerSeries; ++i) {
            if (link.isShutDown())
                return false;
            const EchoResult echo = link.command(frame);
            if (lastEcho)
                *lastEcho = echo;
            if (echo == EchoResult::Confirmed)
                return true;
        }
        if (link.isShutDown() || !retryAfterFailures()) {
            // Input left by unconfirmed tries is dropped before stopping.
            if (!link.isShutDown())
                link.discardInput();
            return false;
        }
    }
}

} // namespace qmx
