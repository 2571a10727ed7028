/*
 * Turns the page's values into the write's ordered steps, or into a refusal naming the first value
 * that cannot be sent. planWrite checks every display against its parameter's range, then the AC
 * index. Only when all pass does it pair the eleven items with the rows of stepDefs by index,
 * giving each its progress value and label text. The refusal's last sentence depends on `started`,
 * which tells whether earlier items already went out.
 */
#include "write_plan.h"

#include "number_text.h"
#include "parameter_names.h"

namespace qmx {

namespace {
// One row per step, matched to the items of planWrite by position, so both tables must keep the
// same order and length.
struct StepDef {
    int progress;
    bool doneWording; // the Chinese "已完成 " in both languages
    bool showProgress;
};
// Only the first and third steps have showProgress set; the second uses the done wording. The last
// three steps all stop at 90, and doneText's 100 follows them.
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

// `lo` and `hi` are printed as the allowed range, e.g. "not a whole number from 0 to 3" for an AC
// index with AcIndexCount of 4; `started` picks between "nothing was sent" and "the later items
// were not sent".
QString refusal(const QString &what, const QString &text, long long lo, long long hi,
                std::uint8_t lang, bool started) {
    if (lang == 0)
        return QStringLiteral("无法写入：%1的值“%2”不是%3到%4之间的整数。%5")
            .arg(what, text, QString::number(lo), QString::number(hi),
                 started ? QStringLiteral("写入在此项停止，后面的参数未发送。")
                         : QStringLiteral("未发送任何数据。"));
    return QStringLiteral("Cannot write: %1 holds \"%2\", which is not a whole number from %3 to "
                          "%4. %5")
        .arg(what, text, QString::number(lo), QString::number(hi),
             started ? QStringLiteral("The write stopped at this item; the later items were "
                                      "not sent.")
                     : QStringLiteral("Nothing was sent."));
}
} // namespace

QString writeConfirmText(std::uint8_t langFlag) {
    return langFlag == 0 ? QStringLiteral("确实要写入？") : QStringLiteral("Really write?");
}

QString writeConfirmTitle(std::uint8_t langFlag) {
    return langFlag == 0 ? QStringLiteral("写入参数") : QStringLiteral("write parameters");
}

// doneWording takes precedence over the language flag, giving the Chinese prefix in both
// languages. Otherwise flag 0 gives the Chinese prefix and any other flag "finishing ", e.g.
// progressText(35, 1, false) is "finishing 35%".
QString progressText(int value, std::uint8_t langFlag, bool doneWording) {
    const QString prefix = doneWording     ? QStringLiteral("已完成 ")
                           : langFlag == 0 ? QStringLiteral("写入已完成 ")
                                           : QStringLiteral("finishing ");
    return prefix + QString::number(value) + u'%';
}

WritePlan planWrite(const WritePageValues &v, std::uint8_t langFlag, bool started) {
    WritePlan plan;
    // Every display the write sends must be a value its scroll bar can hold; only the Source II
    // abnormal delay can be typed, the others guard against a page that went out of step.
    for (std::size_t i = 0; i < ScrollParamCount; ++i) {
        const auto p = static_cast<ScrollParam>(i);
        // The first display that fails returns a plan with an error and no steps, so plan.ok() is
        // false and nothing can be sent.
        if (!isWholeNumberIn(v.displays[i], info(p).min, info(p).max)) {
            plan.error = refusal(parameterName(p, langFlag), v.displays[i], info(p).min,
                                 info(p).max, langFlag, started);
            return plan;
        }
    }
    // Checked only after every display has passed. The refusal shows the range 0 to AcIndexCount -
    // 1.
    if (v.acIndex < 0 || v.acIndex >= AcIndexCount) {
        plan.error = refusal(acSystemName(langFlag), QString::number(v.acIndex), 0,
                             AcIndexCount - 1, langFlag, started);
        return plan;
    }
    const auto display = [&v](ScrollParam p) { return v.displays[static_cast<std::size_t>(p)]; };
    // This order is the send order: the three option items, the seven scroll displays, then Check1
    // as the missing-phase item.
    const std::array<std::pair<std::uint8_t, QString>, WriteStepCount> items{{
        {PriorityItem, QString::number(static_cast<int>(v.priority))},
        {AcSystemItem, QString::number(v.acIndex)},
        {GenContactItem, QString::number(static_cast<int>(v.genContact))},
        {info(ScrollParam::Abnormal1).item, display(ScrollParam::Abnormal1)},
        {info(ScrollParam::Abnormal2).item, display(ScrollParam::Abnormal2)},
        {info(ScrollParam::StopDelay).item, display(ScrollParam::StopDelay)},
        {info(ScrollParam::OverVolt).item, display(ScrollParam::OverVolt)},
        {info(ScrollParam::BelowVolt).item, display(ScrollParam::BelowVolt)},
        {info(ScrollParam::SwitchDelay).item, display(ScrollParam::SwitchDelay)},
        {info(ScrollParam::OverClose).item, display(ScrollParam::OverClose)},
        {MissPhaseItem, QString::number(v.check1)},
    }};
    for (std::size_t i = 0; i < WriteStepCount; ++i) {
        const StepDef &d = stepDefs[i];
        plan.steps.push_back({items[i].first, items[i].second, d.progress,
                              progressText(d.progress, langFlag, d.doneWording), d.showProgress});
    }
    // The final label always uses the done wording, whatever the language.
    plan.doneText = progressText(WriteDoneProgress, langFlag, true);
    return plan;
}

} // namespace qmx
