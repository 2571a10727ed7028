#pragma once
// The parameter write as data: the eleven items in their fixed order with their progress, and
// the check that takes each item's value as the number sent.

#include "items.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qmx {

constexpr int WriteStepCount = 11;
// After the last item is confirmed the link stays quiet this long before the read-back, so the
// controller has stored what it took before it is asked for it again.
constexpr int SettleBeforeReadBackMs = 500;

// A value that cannot be sent: the item, what stood there, and the range the item takes.
struct ValueRefusal {
    std::uint8_t item = 0;
    QString shown; // the characters of the box, or the number, as they stood
    int lo = 0, hi = 0;
    bool operator==(const ValueRefusal &) const = default;
};

// One item's value, checked: the number sent, or why not.
struct TakenValue {
    std::optional<quint16> value;
    std::optional<ValueRefusal> refusal;
};

// A number as the item's value: within the item's range, or refused.
TakenValue takeNumber(std::uint8_t item, long long value);

// The item sent at step 0..10 (1, 2, 3, 6, 7, 8, 9, 10, 17, 18, 19).
std::uint8_t writeItemAt(int step);

struct WriteStep {
    std::uint8_t item = 0;
    quint16 value = 0;
};

struct WritePlan {
    std::vector<WriteStep> steps;
    std::optional<ValueRefusal> refusal; // why the write is refused; nothing is sent
    bool ok() const { return !refusal; }
};

// Every value the write will send, each taken by `take`, checked before the first frame: a write
// that cannot complete sends nothing.
WritePlan planWrite(const std::function<TakenValue(std::uint8_t item)> &take);

} // namespace qmx
