#pragma once
// What a call reads before any port is opened: the .Qcf of a write or a diff (with --set's values
// over it) and the --units file. Everything that can be checked is checked here, so that a call
// whose input does not load sends nothing.

#include "cli_request.h"
#include "controller_values.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qmx::cli {

// What a file gives a write or a diff, checked before any port is opened.
struct FileValues {
    ControllerValues config; // every field of the file, by item
    // The items the file (and --set) sets, as the numbers sent: 2, 6 to 10, 17 to 19 (items 1
    // and 3 are not in a file), and 11 to 16 with --corrections.
    ControllerValues values;
    QString sha256; // of the file's bytes as read, lower-case hex
};

// Loads the request's file and takes every value a write would send from it, each checked as a
// number against its item's range. nullopt with the message (naming the field or value) when the
// file does not load or a value cannot be sent: nothing may go out then.
std::optional<FileValues> loadFileValues(const Request &r, QString *error);

// --units FILE.csv: a header row "com,serial,site,engineer" (any order), then one row per port.
// Every port of the call must have its row; rows of other ports are ignored. False with the
// message (naming the line) when the file does not load.
bool loadUnits(Request &r, QString *error);

// The item sequence of a write: the eleven parameters in the window's order, then the
// corrections when asked.
std::vector<std::uint8_t> writeItems(bool corrections);
// The items this request's write sends, in order: writeItems, then any correction --set gives.
std::vector<std::uint8_t> requestItems(const Request &r);

// SHA-256 of bytes as the records keep it: lower-case hex.
QString sha256Hex(const QByteArray &bytes);

} // namespace qmx::cli
