#pragma once
// The arguments of a qmx920-cli call: one table of options, each with the commands that take it,
// whether it takes nothing, one value or a list (repeats add), and the parser that checks its
// value into the Request. A call that cannot be understood is refused before anything is sent;
// nothing the call gives is dropped.

#include "cli_request.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace qmx::cli {

struct Parsed {
    std::optional<Request> request;
    bool help = false;
    bool version = false;
    Language language = Language::English; // of the messages, also when the call is refused
    bool json = false;                     // --json was given: a refusal is said as JSON too
    QString error;                         // why the call is refused
};

// args without the program's name. The language is that of --lang, else `fallback`.
Parsed parseArguments(const QStringList &args, Language fallback);

// The language of the system's locale: Chinese for any Chinese locale, English otherwise.
Language localeLanguage();

// "3", "1,3,5", "1-8" and mixes ("1-3,7"): port numbers 1 to 255, none twice. nullopt with the
// reason otherwise.
std::optional<QList<int>> parsePortList(const QString &text, Language l, QString *error);

// read --items: "9,10", each an item of the table by number or key, none twice.
std::optional<std::vector<std::uint8_t>> parseItemList(const QString &text, Language l,
                                                       QString *error);

// history --since and --until: "YYYY-MM-DD" (local time; --until takes the whole day) or an
// ISO 8601 date and time, with or without an offset (without: local time). nullopt otherwise.
std::optional<QDateTime> parseHistoryDate(const QString &text, bool endOfDay);

} // namespace qmx::cli
