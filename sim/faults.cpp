/*
 * Changes a model answer the way a faulty controller or noisy line would, before a transport
 * delivers it. FaultInjector::apply drops out early when there is no answer or its function is
 * filtered out. Otherwise it runs each enabled fixed fault, then at most one random one, through
 * applyKind, which edits the FaultedReply in place and records each kind that took effect. One
 * generator serves both the random pick and the Late delay, so a seed repeats a whole run.
 */
#include "faults.h"

#include "controller_model.h"
#include "frame.h"

#include <algorithm>
#include <vector>

namespace qmx::sim {

namespace {

// A request of the command-frame length is answered by an echo, so the echo faults and the echo
// wait both hang on this size test.
bool isEcho(const QByteArray &request) {
    return request.size() == qsizetype(CommandFrameLength);
}

std::uint8_t functionOf(const QByteArray &request) {
    return request.size() > 1 ? static_cast<std::uint8_t>(request.at(1)) : 0;
}

// Offsets of the 16-bit fields of a data reply.
std::vector<int> wordOffsets(std::uint8_t function) {
    // Each offset is the high byte of a field, counted from the frame start. A function without
    // 16-bit fields gets an empty list, which also keeps Overflow out of the random choice.
    switch (static_cast<Func>(function)) {
    case Func::ReadSource1:
    case Func::ReadSource2:
        return {4, 6, 8, 10};
    case Func::ReadCorrections:
        return {4, 6, 8, 10, 12, 14};
    case Func::ReadParams:
        return {7, 9, 11, 13, 15};
    default:
        return {};
    }
}

// How long the tool waits for the answer to this request.
int toolWaitMs(const QByteArray &request) {
    if (isEcho(request))
        return ControllerModel::EchoWaitMs;
    return functionOf(request) == std::uint8_t(Func::ReadStatus) ? ControllerModel::StatusWaitMs
                                                                 : ControllerModel::ReadWaitMs;
}

} // namespace

const char *faultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::Silence:
        return "silence";
    case FaultKind::BadCrc:
        return "bad-crc";
    case FaultKind::ShortByOne:
        return "short";
    case FaultKind::LongByOne:
        return "long";
    case FaultKind::CorruptEcho:
        return "corrupt-echo";
    case FaultKind::Overflow:
        return "overflow";
    case FaultKind::ExtraBytes:
        return "extra-bytes";
    case FaultKind::Late:
        return "late";
    }
    return "?";
}

QByteArray withOverflow(const QByteArray &reply, std::uint8_t function, int index) {
    const auto offsets = wordOffsets(function);
    // Only a reply of exactly its function's length is touched, so a frame already cut short or
    // lengthened comes back unchanged.
    if (index < 0 || index >= int(offsets.size()) ||
        reply.size() != qsizetype(replyLength(static_cast<Func>(function))))
        return reply;
    // Drops the two CRC bytes, sets bit 7 of the field's high byte and recomputes the CRC. Field 1
    // of a source read sits at offset 6, so a high byte 0x00 becomes 0x80 and the field becomes at
    // least 0x8000.
    QByteArray body = reply.left(reply.size() - 2);
    body[offsets[index]] =
        static_cast<char>(static_cast<std::uint8_t>(body.at(offsets[index])) | 0x80);
    return withCrc(body);
}

FaultInjector::FaultInjector(const FaultSettings &settings)
    : m_settings(settings), m_random(settings.seed) {}

void FaultInjector::setSettings(const FaultSettings &settings) {
    m_settings = settings;
    m_random.seed(settings.seed);
}

void FaultInjector::applyKind(FaultKind kind, const QByteArray &request, FaultedReply &out) {
    // Once Silence has removed the answer, every later kind does nothing and is not recorded.
    if (!out.bytes)
        return;
    QByteArray &b = *out.bytes;
    switch (kind) {
    case FaultKind::Silence:
        out.bytes.reset();
        break;
    case FaultKind::BadCrc:
        if (b.size() >= 2)
            b[b.size() - 2] = static_cast<char>(b.at(b.size() - 2) ^ 0xFF);
        break;
    case FaultKind::ShortByOne:
        b.chop(1);
        break;
    case FaultKind::LongByOne:
        // Adds a zero byte to the body and computes a fresh CRC, so the frame is one byte too long
        // yet still checks out.
        b = withCrc(b.left(b.size() - 2) + QByteArray(1, '\0'));
        break;
    case FaultKind::CorruptEcho:
        // Only an echo can be corrupted; any other answer is left as it is and the kind goes
        // unrecorded.
        if (!isEcho(request))
            return;
        b[b.size() - 1] = static_cast<char>(b.at(b.size() - 1) ^ 0xFF);
        break;
    case FaultKind::Overflow: {
        const QByteArray changed = withOverflow(b, functionOf(request), m_settings.overflowField);
        if (changed == b)
            return;
        b = changed;
        break;
    }
    case FaultKind::ExtraBytes:
        for (int i = 0; i < m_settings.extraCount; ++i)
            b.append(static_cast<char>(i % 2 ? 0xAA : 0x55));
        break;
    case FaultKind::Late: {
        std::uniform_int_distribution<int> past(20, 200);
        // Pushes the answer past the tool's wait. A read gets 400 ms plus 20 to 200 ms, so 420 to
        // 600 ms on top of the fixed delay.
        out.delayMs += toolWaitMs(request) + past(m_random);
        break;
    }
    }
    out.applied.append(kind);
}

FaultedReply FaultInjector::apply(const QByteArray &request,
                                  const std::optional<QByteArray> &reply) {
    FaultedReply out{reply, 0, {}};
    // A missing answer and an answer to a filtered-out function both leave with a delay of 0, so
    // the fixed delay also obeys the filter.
    if (!reply)
        return out;
    if (const auto &only = m_settings.onlyFunctions;
        !only.empty() && std::find(only.begin(), only.end(), functionOf(request)) == only.end())
        return out;
    out.delayMs = m_settings.delayMs;

    // Silence runs first, so every later fixed fault finds no answer. Overflow runs before the
    // length faults because withOverflow leaves alone a reply whose length has changed.
    if (m_settings.silent)
        applyKind(FaultKind::Silence, request, out);
    if (m_settings.overflow)
        applyKind(FaultKind::Overflow, request, out);
    switch (m_settings.wrongLength) {
    case FaultSettings::Length::Right:
        break;
    case FaultSettings::Length::Short:
        applyKind(FaultKind::ShortByOne, request, out);
        break;
    case FaultSettings::Length::Long:
        applyKind(FaultKind::LongByOne, request, out);
        break;
    case FaultSettings::Length::Alternate:
        // Alternate starts with Short and flips on every answer that reaches here, even a silenced
        // one.
        applyKind(m_nextShort ? FaultKind::ShortByOne : FaultKind::LongByOne, request, out);
        m_nextShort = !m_nextShort;
        break;
    }
    if (m_settings.badCrc)
        applyKind(FaultKind::BadCrc, request, out);
    if (m_settings.corruptEcho)
        applyKind(FaultKind::CorruptEcho, request, out);
    if (m_settings.extraBytes)
        applyKind(FaultKind::ExtraBytes, request, out);

    if (m_settings.randomProbability > 0.0 && out.bytes) {
        std::bernoulli_distribution hit(m_settings.randomProbability);
        if (hit(m_random)) {
            std::vector<FaultKind> fitting{FaultKind::Silence,    FaultKind::BadCrc,
                                           FaultKind::ShortByOne, FaultKind::LongByOne,
                                           FaultKind::ExtraBytes, FaultKind::Late};
            // CorruptEcho joins only for echoes, and Overflow only for functions with 16-bit
            // fields. Overflow can still do nothing when a fixed length fault has already changed
            // the frame.
            if (isEcho(request))
                fitting.push_back(FaultKind::CorruptEcho);
            if (!wordOffsets(functionOf(request)).empty())
                fitting.push_back(FaultKind::Overflow);
            std::uniform_int_distribution<std::size_t> pick(0, fitting.size() - 1);
            applyKind(fitting[pick(m_random)], request, out);
        }
    }
    // Counts answers with at least one recorded fault; the fixed delayMs on its own does not
    // count.
    if (!out.applied.isEmpty())
        ++m_faulted;
    return out;
}

} // namespace qmx::sim
