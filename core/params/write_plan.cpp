#include "write_plan.h"

#include <array>

namespace qmx {

namespace {
struct StepDef {
    int progress;
    bool doneWording; // the Chinese "已完成 " in both languages
    bool showProgress;
};
// The write's own pacing, by step; the items come from the table.
constexpr std::array<StepDef, WriteStepCount> stepDefs{{
    {10, false, true},
    {15, true, false},
    {20, false, true},
    {35, false, false},
    {50, false, false},
    {60, false, false},
    {70, false, false},
    {80, false, false},
    {90, false, false},
    {90, false, false},
    {90, false, false},
}};
} // namespace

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

WriteStep writeStep(int step, quint16 value) {
    const StepDef &d = stepDefs.at(static_cast<std::size_t>(step));
    return {writeItemAt(step), value, d.progress, d.doneWording, d.showProgress};
}

WritePlan planWrite(const std::function<TakenValue(std::uint8_t item)> &take) {
    WritePlan plan;
    for (int i = 0; i < WriteStepCount; ++i) {
        const TakenValue t = take(writeItemAt(i));
        if (!t.value) {
            plan.steps.clear();
            plan.refusal = t.refusal.value_or(ValueRefusal{writeItemAt(i), {}, 0, 0});
            return plan;
        }
        plan.steps.push_back(writeStep(i, *t.value));
    }
    return plan;
}

} // namespace qmx
