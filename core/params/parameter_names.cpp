/*
 * Gives the page's captions of items in Chinese or English from local caption tables indexed by
 * scroll-bar row and correction index. itemName maps an item number to whichever of those tables
 * or fixed captions holds it, and falls back to the bare number.
 */
#include "parameter_names.h"

#include <array>

namespace qmx {

namespace {
struct Names {
    const char16_t *zh;
    const char16_t *en;
};

// The captions of the row labels, trailing blanks dropped: they end up inside a sentence.
constexpr std::array<Names, ScrollParamCount> scrollNames{{
    {u"Ⅰ路电压异常延时", u"1# abnormal delay"},
    {u"Ⅱ路电压异常延时", u"2# abnormal delay"},
    {u"发电机组停机延时", u"generator stop delay"},
    {u"转换间隔延时", u"Switch delay"},
    {u"过合闸延时", u"Over Close Delay"},
    {u"电压上限值", u"over voltage"},
    {u"电压下限值", u"under voltage"},
}};

constexpr std::array<Names, CorrectionCount> correctionNames{{
    {u"Ⅰ路A相电压修正值", u"1# A Correction"},
    {u"Ⅰ路B相电压修正值", u"1# B Correction"},
    {u"Ⅰ路C相电压修正值", u"1# C Correction"},
    {u"Ⅱ路A相电压修正值", u"2# A Correction"},
    {u"Ⅱ路B相电压修正值", u"2# B Correction"},
    {u"Ⅱ路C相电压修正值", u"2# C Correction"},
}};

constexpr std::array<const char *, CorrectionCount> correctionBoxes{
    "volt1a_corr", "volt1b_corr", "volt1c_corr", "volt2a_corr", "volt2b_corr", "volt2c_corr"};

// Only English picks the English caption; any other language gets the Chinese one.
QString pick(const Names &n, Language l) {
    return QString::fromUtf16(l == Language::English ? n.en : n.zh);
}
} // namespace

QString parameterName(ScrollParam p, Language l) {
    return pick(scrollNames[static_cast<std::size_t>(p)], l);
}

QString acSystemName(Language l) {
    return pick({u"交流制式", u"AC System"}, l);
}

QString missPhaseName(Language l) {
    return pick({u"缺相检测", u"Miss Phase"}, l);
}

QString correctionName(int index, Language l) {
    // at() throws std::out_of_range for an index outside 0 to 5 rather than reading past the
    // array.
    return pick(correctionNames.at(static_cast<std::size_t>(index)), l);
}

QString itemName(std::uint8_t item, Language l) {
    // Corrections first: items 11 to 16 map to indexes 0 to 5, so item 13 gives the 1# C caption.
    if (item >= FirstCorrectionItem && item < FirstCorrectionItem + CorrectionCount)
        return correctionName(item - FirstCorrectionItem, l);
    // A linear scan of scrollParams finds the row whose item matches, for example item 17 at row
    // 3, Switch delay.
    for (std::size_t i = 0; i < ScrollParamCount; ++i)
        if (scrollParams[i].item == item)
            return parameterName(static_cast<ScrollParam>(i), l);
    switch (item) {
    case PriorityItem:
        return pick({u"优先级", u"Priority Select"}, l);
    case AcSystemItem:
        return acSystemName(l);
    case GenContactItem:
        return pick({u"发电机开机", u"Gens start state"}, l);
    case MissPhaseItem:
        return missPhaseName(l);
    default:
        // Item numbers no caption covers, such as 4 or 5, come back as digits.
        return QString::number(item);
    }
}

QString correctionBoxName(int index) {
    return QString::fromLatin1(correctionBoxes.at(static_cast<std::size_t>(index)));
}

} // namespace qmx
