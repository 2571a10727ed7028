/*
 * Checks parameter values against each item's range and turns them into the eleven-step write.
 * planWrite asks the caller's take for each item in writeItemAt order and stops at the first
 * refusal, leaving no steps.
 */
#include "write_plan.h"

namespace qmx {

TakenValue takeNumber(std::uint8_t item, long long value) {
    const ItemInfo *row = findItem(item);
    if (row && value >= row->min && value <= row->max)
        return {quint16(value), std::nullopt};
    return {std::nullopt,
            ValueRefusal{item, QString::number(value), row ? row->min : 0, row ? row->max : 0}};
}

std::uint8_t writeItemAt(int step) {
    return parameterItems().at(static_cast<std::size_t>(step));
}

WritePlan planWrite(const std::function<TakenValue(std::uint8_t item)> &take) {
    WritePlan plan;
    for (int i = 0; i < WriteStepCount; ++i) {
        const TakenValue t = take(writeItemAt(i));
        if (!t.value) {
            plan.steps.clear();
            // A take that refuses without giving a reason still yields a refusal that names the
            // item, with an empty range.
            plan.refusal = t.refusal.value_or(ValueRefusal{writeItemAt(i), {}, 0, 0});
            return plan;
        }
        plan.steps.push_back({writeItemAt(i), *t.value});
    }
    return plan;
}

} // namespace qmx
