#pragma once
// The command line's results as JSON, for scripts: one object per port, with the keys the man
// page names. Nothing here decides anything: the status, the result and the reason come from
// verdictOf, the message is the first line of the text printer.

#include "port_results.h"

#include <QByteArray>
#include <QJsonObject>

namespace qmx::cli {

// A port's result as one object; `l` is the language of its "message".
QJsonObject reportJson(const PortReport &r, Language l);

// A port of `ports`; `l` is the language of its "why".
QJsonObject portListJson(const PortListEntry &e, Language l);

// Something said about the call rather than about one port (a refusal of the call, a file that
// stopped taking rows, the port map's unused lines): {event, reason, message}.
QJsonObject eventJson(const char *event, const char *reason, const QString &message);

// One JSON object as one line of output.
QByteArray jsonLine(const QJsonObject &o);

} // namespace qmx::cli
