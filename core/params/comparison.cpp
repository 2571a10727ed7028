#include "comparison.h"

#include "parameter_names.h"
#include "texts.h"

namespace qmx {

std::vector<CompareRow> compareRows(const CompareSide &side, const ControllerValues &controller,
                                    Language l) {
    std::vector<std::uint8_t> items = parameterItems();
    items.insert(items.end(), correctionItems().begin(), correctionItems().end());
    std::vector<CompareRow> rows;
    for (std::uint8_t item : items) {
        const auto cell = side.find(item);
        const auto held = controller.items.find(item);
        if (cell == side.end() && held == controller.items.end())
            continue;
        CompareRow r;
        r.item = item;
        r.name = itemName(item, l);
        r.controller =
            held != controller.items.end() ? QString::number(held->second) : QStringLiteral("—");
        if (cell == side.end()) {
            r.side = QStringLiteral("—");
        } else if (cell->second.value) {
            r.side = QString::number(*cell->second.value);
            r.differs = held != controller.items.end() && held->second != *cell->second.value;
        } else {
            r.side = cell->second.shown;
            r.differs = cell->second.differs;
        }
        rows.push_back(r);
    }
    return rows;
}

CompareSide fileSide(const ConfigValues &v, Language l) {
    CompareSide s;
    const auto put = [&s](std::uint8_t item, int value) {
        // A correction field holds up to 99999, more than any controller value.
        if (value >= 0 && value <= 32767)
            s[item].value = quint16(value);
        else
            s[item] = {std::nullopt, QString::number(value), true};
    };
    s[PriorityItem].shown = text(Text::NotInFile, l);
    s[GenContactItem].shown = text(Text::NotInFile, l);
    put(AcSystemItem, v.acIndex);
    put(info(ScrollParam::Abnormal1).item, v.abnormal1);
    put(info(ScrollParam::Abnormal2).item, v.abnormal2);
    put(info(ScrollParam::StopDelay).item, v.stopDelay);
    put(info(ScrollParam::OverVolt).item, v.overVolt);
    put(info(ScrollParam::BelowVolt).item, v.belowVolt);
    put(info(ScrollParam::SwitchDelay).item, v.switchDelay);
    put(info(ScrollParam::OverClose).item, v.overClose);
    put(MissPhaseItem, v.check1);
    for (std::size_t i = 0; i < v.corrections.size(); ++i)
        put(std::uint8_t(FirstCorrectionItem + i), v.corrections[i]);
    return s;
}

CompareSide backupSide(const Backup &b, Language l) {
    CompareSide s;
    for (const auto &[item, value] : b.values.items)
        s[item].value = value;
    for (std::uint8_t item : correctionItems())
        if (!s.count(item))
            s[item].shown = text(Text::NotInBackup, l);
    return s;
}

} // namespace qmx
