#pragma once
// The fixture's commands, one line each, as the control socket and a timed script give them:
//   set KEY=VALUE [KEY=VALUE ...]  voltages (ua1 ... uclose2, volts 0 to 32767) and the unit's own
//                                  delays (normal_delay1, normal_delay2, start_delay, seconds 0
//                                  to 255), all at one instant
//   get                            the unit's time, voltages, delays, status fields and version
//   changes [SINCE]                the status changes at or after unit time SINCE (ms), all kept
//                                  when SINCE is not given
// The keys and the status values are the monitor's, so a fixture speaks as the tool's rows do.

#include "controller_model.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace qmx::sim {

struct FixtureCommand {
    enum class Kind { Set, Get, Changes };
    Kind kind = Kind::Get;
    FixtureInput input; // Set
    qint64 sinceMs = 0; // Changes
};

// A command, or why the line is not one.
struct ParsedFixtureCommand {
    std::optional<FixtureCommand> command;
    QString error;
};
ParsedFixtureCommand parseFixtureCommand(QStringView line);

// Carries the command out at the model's unit time and gives its one-line answer: "ok ..." with
// "t=MS" (the unit time) first.
QByteArray runFixtureCommand(ControllerModel &model, const FixtureCommand &command);

// The status fields a change touched, "switch1=open switch2=closed".
QString statusChangeText(const StatusChange &change);

// A timed script: lines "SECONDS set KEY=VALUE ...", SECONDS from the simulator's start (a
// decimal, 2.5 is 2500 ms); blank lines and lines starting with '#' are skipped. The whole script
// is refused at its first wrong line.
struct FixtureScript {
    std::vector<std::pair<qint64, FixtureInput>> steps;
    int errorLine = 0; // 1-based; 0 when the script holds
    QString error;
};
FixtureScript parseFixtureScript(const QString &text);

} // namespace qmx::sim
