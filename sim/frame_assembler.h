#pragma once
// Cuts a byte stream from the line into frames: 8 bytes after function 2 or 13, 6 after any
// other function byte, each closed by its CRC. A candidate whose CRC fails loses its first byte
// and the search goes on one byte later, so the stream falls back into step after noise.
// Whatever is left when the line goes quiet is dropped.

#include <QByteArray>
#include <QList>

namespace qmx::sim {

class FrameAssembler {
public:
    struct Piece {
        QByteArray bytes;
        bool frame = false; // false: bytes dropped as noise or a cut-off frame
    };

    // Frames completed by these bytes, each preceded by the noise skipped before it.
    QList<Piece> feed(const QByteArray &bytes);
    // The line went quiet: everything not yet part of a frame is dropped and returned.
    QByteArray flush();
    bool pending() const { return !m_buffer.isEmpty() || !m_skipped.isEmpty(); }

private:
    QByteArray m_buffer;
    QByteArray m_skipped;
};

} // namespace qmx::sim
