/*
 * Builds the comparison table's rows by walking the parameter items and then the corrections,
 * pairing each item's cell on one side with the number the controller holds. fileSide and
 * backupSide build that side from a file's record or a backup, and give a note to each item they
 * lack.
 */
#include "comparison.h"

namespace qmx {

namespace {
constexpr int ControllerMax = 32767; // the controller's values are signed 16-bit
}

std::vector<CompareRow> compareRows(const CompareSide &side, const ControllerValues &controller) {
    std::vector<std::uint8_t> items = parameterItems();
    items.insert(items.end(), correctionItems().begin(), correctionItems().end());
    std::vector<CompareRow> rows;
    for (std::uint8_t item : items) {
        const auto cell = side.find(item);
        const std::optional<int> held = controller.at(item);
        // An item that neither the side nor the controller knows gets no row at all.
        if (cell == side.end() && !held)
            continue;
        CompareRow r;
        r.item = item;
        r.controller = held;
        if (cell != side.end()) {
            const CompareCell &c = cell->second;
            r.side = c;
            // A side's number differs when it is negative or above 32767, or when the controller's
            // number is another; e.g. a side's 40000 differs even if nothing was read. With no
            // number, only a refused box differs.
            if (c.value)
                r.differs = *c.value < 0 || *c.value > ControllerMax || (held && *held != *c.value);
            else
                r.differs = c.note == SideNote::Refused;
        }
        rows.push_back(r);
    }
    return rows;
}

CompareSide fileSide(const ControllerValues &file) {
    CompareSide s;
    for (std::uint8_t item : parameterItems())
        s[item].note = SideNote::NotInFile;
    for (const auto &[item, value] : file.items)
        s[item] = {value, SideNote::None, {}};
    return s;
}

CompareSide backupSide(const Backup &b) {
    CompareSide s;
    for (const auto &[item, value] : b.values.items)
        s[item].value = value;
    for (std::uint8_t item : correctionItems())
        if (!s.count(item))
            s[item].note = SideNote::NotInBackup;
    return s;
}

} // namespace qmx
