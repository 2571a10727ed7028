/*
 * Gathers incoming bytes and cuts them into frames, using the function byte at offset 1 to pick
 * the frame length and the trailing CRC to confirm each one. When a check fails, the window moves
 * on by one byte, and the bytes skipped this way are reported as one noise piece just before the
 * next good frame. flush hands back whatever is still held.
 */
#include "frame_assembler.h"

#include "byte_view.h"

#include "crc.h"
#include "frame.h"

#include <span>

namespace qmx::sim {

namespace {

qsizetype frameLengthFor(std::uint8_t function) {
    return function == std::uint8_t(Func::Write) || function == std::uint8_t(Func::Command)
               ? qsizetype(CommandFrameLength)
               : qsizetype(RequestFrameLength);
}

bool crcHolds(const QByteArray &b, qsizetype n) {
    const auto bytes = byteSpan(b).first(static_cast<std::size_t>(n));
    const Crc c = crcOf(bytes.first(bytes.size() - 2));
    return c.hi == bytes[bytes.size() - 2] && c.lo == bytes[bytes.size() - 1];
}

} // namespace

QList<FrameAssembler::Piece> FrameAssembler::feed(const QByteArray &bytes) {
    QList<Piece> out;
    m_buffer.append(bytes);
    while (m_buffer.size() >= 2) {
        // The length is known only once the function byte at index 1 is in the buffer. A Write or
        // Command frame waits for CommandFrameLength bytes; every other function waits for
        // RequestFrameLength.
        const qsizetype n = frameLengthFor(static_cast<std::uint8_t>(m_buffer.at(1)));
        if (m_buffer.size() < n)
            break;
        if (!crcHolds(m_buffer, n)) {
            m_skipped.append(m_buffer.at(0));
            m_buffer.remove(0, 1);
            continue;
        }
        if (!m_skipped.isEmpty()) {
            out.append({m_skipped, false});
            m_skipped.clear();
        }
        out.append({m_buffer.left(n), true});
        m_buffer.remove(0, n);
    }
    return out;
}

QByteArray FrameAssembler::flush() {
    QByteArray dropped = m_skipped + m_buffer;
    m_skipped.clear();
    m_buffer.clear();
    return dropped;
}

} // namespace qmx::sim
