#include "write_plan.h"

#include "parameter_names.h"
#include "texts.h"
#include "value_text.h"

#include <QStringList>

namespace qmx {

namespace {
struct StepDef {
    std::uint8_t item;
    int progress;
    bool doneWording; // the Chinese "已完成 " in both languages
    bool showProgress;
};
constexpr std::array<StepDef, WriteStepCount> stepDefs{{
    {PriorityItem, 10, false, true},
    {AcSystemItem, 15, true, false},
    {GenContactItem, 20, false, true},
    {info(ScrollParam::Abnormal1).item, 35, false, false},
    {info(ScrollParam::Abnormal2).item, 50, false, false},
    {info(ScrollParam::StopDelay).item, 60, false, false},
    {info(ScrollParam::OverVolt).item, 70, false, false},
    {info(ScrollParam::BelowVolt).item, 80, false, false},
    {info(ScrollParam::SwitchDelay).item, 90, false, false},
    {info(ScrollParam::OverClose).item, 90, false, false},
    {MissPhaseItem, 90, false, false},
}};

std::optional<ScrollParam> scrollParamOf(std::uint8_t item) {
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        if (scrollParams[i].item == item)
            return static_cast<ScrollParam>(i);
    return std::nullopt;
}

TakenValue taken(std::uint8_t item, const QString &shown, long long lo, long long hi, Language l) {
    const CheckedValue c = checkValue(shown, lo, hi);
    if (c.ok())
        return {c.value, {}};
    return {std::nullopt,
            text(Text::ValueRefused, l)
                .arg(itemName(item, l), shown, QString::number(lo), QString::number(hi))};
}
} // namespace

std::uint8_t writeItemAt(int step) {
    return stepDefs.at(static_cast<std::size_t>(step)).item;
}

TakenValue takeValue(const WritePageValues &v, int step, Language l) {
    const std::uint8_t item = writeItemAt(step);
    if (const auto p = scrollParamOf(item))
        return taken(item, v.displays[static_cast<std::size_t>(*p)], info(*p).min, info(*p).max, l);
    switch (item) {
    case PriorityItem:
        return {static_cast<quint16>(v.priority), {}};
    case GenContactItem:
        return {static_cast<quint16>(v.genContact), {}};
    case AcSystemItem:
        return taken(item, QString::number(v.acIndex), 0, AcIndexCount - 1, l);
    default: // MissPhaseItem: the box's state, the grey state included
        return taken(item, QString::number(v.check1), CheckUnchecked, CheckGrey, l);
    }
}

QString progressText(int value, Language l, bool doneWording) {
    return text(doneWording ? Text::WriteProgressDone : Text::WriteProgress, l).arg(value);
}

QString itemList(const std::vector<std::uint8_t> &items, Language l) {
    if (items.empty())
        return text(Text::NoItemWritten, l);
    QStringList names;
    for (std::uint8_t item : items)
        names << itemName(item, l);
    return names.join(l == Language::English ? QStringLiteral(", ") : QStringLiteral("、"));
}

WriteStep writeStep(int step, quint16 value, Language l) {
    const StepDef &d = stepDefs.at(static_cast<std::size_t>(step));
    return {d.item, value, d.progress, progressText(d.progress, l, d.doneWording), d.showProgress};
}

WritePlan planWrite(const WritePageValues &v, Language l) {
    WritePlan plan;
    for (int i = 0; i < WriteStepCount; ++i) {
        const TakenValue t = takeValue(v, i, l);
        if (!t.value) {
            plan.steps.clear();
            plan.error = sentences(t.refusal, text(Text::NothingSent, l), l);
            return plan;
        }
        plan.steps.push_back(writeStep(i, *t.value, l));
    }
    plan.doneText = progressText(WriteDoneProgress, l, true);
    return plan;
}

} // namespace qmx
