#pragma once
// One side (the page, a configuration file, a backup) against what the controller holds, item by
// item, as numbers a write would send: the rows of the comparison table, as data. The window
// puts them into words.

#include "backup_store.h"
#include "controller_values.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace qmx {

// Why a side shows no number for an item.
enum class SideNote {
    None,
    NotInFile,          // a configuration file holds no such field
    NotInBackup,        // the backup was made without the corrections
    KeptFromController, // a hidden item the page has not read: the write keeps the controller's
    Refused,            // a box the write would refuse: see shown
};

// What one side holds for an item.
struct CompareCell {
    std::optional<int> value; // the number a write would send
    SideNote note = SideNote::None;
    QString shown; // Refused: the box's own characters
    bool operator==(const CompareCell &) const = default;
};
using CompareSide = std::map<std::uint8_t, CompareCell>;

struct CompareRow {
    std::uint8_t item = 0;
    std::optional<CompareCell> side; // nullopt: the side does not mention the item
    std::optional<int> controller;   // nullopt: not read
    bool differs = false;
    bool operator==(const CompareRow &) const = default;
};

// The parameter items in the write's order, then the corrections, each present on either side.
// A row differs where both hold numbers that differ, where the side holds a number no controller
// can (above 32767), and where the side's box would be refused.
std::vector<CompareRow> compareRows(const CompareSide &side, const ControllerValues &controller);

// A configuration file: no items 1 and 3, which are noted as not in the file.
CompareSide fileSide(const ControllerValues &file);
// A backup: corrections it does not hold are noted as not in the backup.
CompareSide backupSide(const Backup &b);

} // namespace qmx
