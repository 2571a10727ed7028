#pragma once
// One side (the page, a configuration file, a backup) against what the controller holds, item by
// item, as numbers a write would send: the rows of the comparison table.

#include "backup_store.h"
#include "config_file.h"
#include "controller_values.h"
#include "language.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace qmx {

// What one side holds for an item: the number a write would send, or a text shown in its place
// (a box the write would refuse, or an item the side does not hold).
struct CompareCell {
    std::optional<quint16> value;
    QString shown;        // when there is no value
    bool differs = false; // a text in place of a value that counts as a difference
};
using CompareSide = std::map<std::uint8_t, CompareCell>;

struct CompareRow {
    std::uint8_t item = 0;
    QString name;
    QString side;       // the side's value as shown
    QString controller; // the controller's, or "—" when it was not read
    bool differs = false;
    bool operator==(const CompareRow &) const = default;
};

// The parameter items in the write's order, then the corrections, each present on either side.
std::vector<CompareRow> compareRows(const CompareSide &side, const ControllerValues &controller,
                                    Language l);

// A configuration file: no items 1 and 3, which are shown as not in the file.
CompareSide fileSide(const ConfigValues &v, Language l);
// A backup: corrections it does not hold are shown as not in the backup.
CompareSide backupSide(const Backup &b, Language l);

} // namespace qmx
