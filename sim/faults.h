#pragma once
// Faults a controller or a noisy line can put into an answer: late, missing, damaged, cut short,
// overlong, or followed by line noise. Applied to what the model answered, before delivery.

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace qmx::sim {

enum class FaultKind {
    Silence,     // no answer at all
    BadCrc,      // CRC high byte wrong
    ShortByOne,  // last byte missing
    LongByOne,   // one data byte too many, CRC over the longer body
    CorruptEcho, // last byte of an echo changed
    Overflow,    // a 16-bit field of 0x8000 or more, CRC correct (functions 10, 11, 5, 3)
    ExtraBytes,  // the right answer followed by junk bytes
    Late,        // the answer comes after the tool has stopped waiting
};

const char *faultName(FaultKind kind);

struct FaultSettings {
    enum class Length { Right, Short, Long, Alternate };

    int delayMs = 0; // added to every answer
    bool silent = false;
    bool badCrc = false;
    Length wrongLength = Length::Right;
    bool corruptEcho = false;
    bool overflow = false;
    int overflowField = 1; // which 16-bit field of the reply, from 0
    bool extraBytes = false;
    int extraCount = 2;
    // Random faults: each answer gets one fault, picked among those that fit it, with this
    // probability. The seed makes a run repeatable.
    double randomProbability = 0.0;
    std::uint32_t seed = 1;
    // The faults touch only the answers to these functions; empty: every answer.
    std::vector<int> onlyFunctions;

    bool any() const {
        return delayMs > 0 || silent || badCrc || wrongLength != Length::Right || corruptEcho ||
               overflow || extraBytes || randomProbability > 0.0;
    }
};

struct FaultedReply {
    std::optional<QByteArray> bytes;
    int delayMs = 0;
    QList<FaultKind> applied;
};

class FaultInjector {
public:
    explicit FaultInjector(const FaultSettings &settings = {});

    void setSettings(const FaultSettings &settings);
    const FaultSettings &settings() const { return m_settings; }

    // The answer as it goes on the line. `request` is the frame answered; a missing answer stays
    // missing.
    FaultedReply apply(const QByteArray &request, const std::optional<QByteArray> &reply);

    int faultedCount() const { return m_faulted; }

private:
    void applyKind(FaultKind kind, const QByteArray &request, FaultedReply &out);

    FaultSettings m_settings;
    std::mt19937 m_random;
    int m_faulted = 0;
    bool m_nextShort = true;
};

// The 16-bit field `index` of a data reply of function `function` raised to 0x8000 or more, CRC
// made right again; unchanged when the reply has no such field.
QByteArray withOverflow(const QByteArray &reply, std::uint8_t function, int index);

} // namespace qmx::sim
