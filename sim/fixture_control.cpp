/*
 * Turns text lines into fixture commands and runs them on a ControllerModel. parseFixtureCommand
 * reads one line of set, get or changes, and takeSetting fills a FixtureInput from set's KEY=VALUE
 * words, taking the voltage keys and then the delay keys. runFixtureCommand answers with one
 * space-separated line that starts with "ok" and the unit time; transferOf reuses the tool's
 * status fields, so states print as the tool shows them. parseFixtureScript turns "seconds set
 * ..." lines into timed steps and stops at the first bad line.
 */
#include "fixture_control.h"

#include "reading_row.h"
#include "status.h"

#include <QStringList>

#include <cmath>

namespace qmx::sim {

namespace {

constexpr int MaxVolts = 32767;
// 255 is the largest value the 8-bit delays of FixtureInput hold.
constexpr int MaxDelaySeconds = 255;

// Wraps the characters without copying them, so they must outlive the returned QLatin1String.
QLatin1String latin(std::string_view s) {
    return QLatin1String(s.data(), qsizetype(s.size()));
}

// Copies the eight status bytes in reply order, so the tool's own field texts describe the model's
// status.
TransferStatus transferOf(const ControllerStatus &s) {
    return transferStatus(StatusReply{s.mainSource, s.mode, s.state1, s.state2, s.switch1,
                                      s.switch2, s.genStart, s.version});
}

QString keyList() {
    QStringList keys;
    for (std::string_view k : voltageKeys())
        keys << latin(k);
    for (std::string_view k : delayKeys())
        keys << latin(k);
    return keys.join(u", ");
}

// "ua1=0" into the input; the reason when it is not a known key with a value in its range.
QString takeSetting(QStringView text, FixtureInput &input) {
    const qsizetype eq = text.indexOf(u'=');
    // An index of 0 (empty key, as in "=5") and -1 (no '=') are both refused.
    if (eq <= 0)
        return QStringLiteral("\"%1\" is not KEY=VALUE").arg(text);
    const QStringView key = text.left(eq);
    const QStringView valueText = text.mid(eq + 1);
    bool ok = false;
    const int value = valueText.toInt(&ok);
    const auto volts = voltageKeys();
    const auto delays = delayKeys();
    // One index walks both key lists. Below volts.size() it is a voltage key and indexes
    // input.volts directly, so the voltage keys must come in FixtureInput's order. Above that, d
    // indexes the delays; for voltage keys d wraps, but it is then never read.
    for (std::size_t i = 0; i < volts.size() + delays.size(); ++i) {
        const bool isVolts = i < volts.size();
        const std::size_t d = i - volts.size(); // index among the delays
        if (key != latin(isVolts ? volts[i] : delays[d]))
            continue;
        // A key given twice on one line is refused rather than letting the last one win.
        if (isVolts ? input.volts[i].has_value() : input.delays[d].has_value())
            return QStringLiteral("%1 is given twice").arg(key);
        const int max = isVolts ? MaxVolts : MaxDelaySeconds;
        // The value is checked only after the key is known. A non-number, an empty value or 300
        // for a delay key all fail, the last one as "from 0 to 255".
        if (!ok || value < 0 || value > max)
            return QStringLiteral("%1 takes %2 from 0 to %3, not \"%4\"")
                .arg(key, isVolts ? QStringLiteral("volts") : QStringLiteral("seconds"))
                .arg(max)
                .arg(valueText);
        if (isVolts)
            input.volts[i] = static_cast<std::uint16_t>(value);
        else
            input.delays[d] = static_cast<std::uint8_t>(value);
        return {};
    }
    return QStringLiteral("unknown key \"%1\"; the keys are %2").arg(key, keyList());
}

} // namespace

ParsedFixtureCommand parseFixtureCommand(QStringView line) {
    // Empty words are skipped, so runs of spaces do no harm; the verbs are case-sensitive.
    const QList<QStringView> words = line.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {std::nullopt, QStringLiteral("empty line; the commands are set, get, changes")};
    FixtureCommand c;
    const QStringView verb = words.front();
    if (verb == u"set") {
        c.kind = FixtureCommand::Kind::Set;
        if (words.size() < 2)
            return {std::nullopt, QStringLiteral("set needs KEY=VALUE; the keys are ") + keyList()};
        // The first bad setting ends the parse, and none of the settings before it are kept.
        for (qsizetype i = 1; i < words.size(); ++i)
            if (QString why = takeSetting(words[i], c.input); !why.isEmpty())
                return {std::nullopt, why};
        return {c, {}};
    }
    if (verb == u"get") {
        if (words.size() != 1)
            return {std::nullopt, QStringLiteral("get takes nothing more")};
        c.kind = FixtureCommand::Kind::Get;
        return {c, {}};
    }
    if (verb == u"changes") {
        c.kind = FixtureCommand::Kind::Changes;
        if (words.size() > 2)
            return {std::nullopt, QStringLiteral("changes takes at most one time (ms)")};
        if (words.size() == 2) {
            bool ok = false;
            c.sinceMs = words[1].toLongLong(&ok);
            // A negative time is refused; with no time given, sinceMs keeps FixtureCommand's
            // default.
            if (!ok || c.sinceMs < 0)
                return {
                    std::nullopt,
                    QStringLiteral("changes takes a unit time in ms, not \"%1\"").arg(words[1])};
        }
        return {c, {}};
    }
    return {std::nullopt,
            QStringLiteral("unknown command \"%1\"; the commands are set, get, changes").arg(verb)};
}

QString statusChangeText(const StatusChange &change) {
    const auto before = statusFields(transferOf(change.before));
    const auto after = statusFields(transferOf(change.after));
    QStringList parts;
    // Fields are matched by position, relying on statusFields giving the same keys in the same
    // order for both states; only the fields that differ are written.
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i].value != before[i].value)
            parts << QStringLiteral("%1=%2").arg(latin(after[i].key), latin(after[i].value));
    if (change.after.version != change.before.version)
        parts << QStringLiteral("version=%1").arg(change.after.version / 10.0, 0, 'f', 1);
    return parts.join(u' ');
}

QByteArray runFixtureCommand(ControllerModel &model, const FixtureCommand &command) {
    QStringList out{QStringLiteral("ok")};
    switch (command.kind) {
    case FixtureCommand::Kind::Set:
        // The input takes effect at the model's current unit time, which the reply then reports.
        model.apply(command.input);
        out << QStringLiteral("t=%1").arg(model.unitTimeMs());
        break;
    case FixtureCommand::Kind::Get: {
        out << QStringLiteral("t=%1").arg(model.unitTimeMs());
        const auto volts = voltageKeys();
        for (std::size_t i = 0; i < volts.size(); ++i)
            out << QStringLiteral("%1=%2")
                       .arg(latin(volts[i]))
                       .arg(model.voltages(i < 4 ? 1 : 2)[i % 4]);
        const auto delays = delayKeys();
        for (std::size_t i = 0; i < delays.size(); ++i)
            out << QStringLiteral("%1=%2").arg(latin(delays[i])).arg(model.delays()[i]);
        for (const StatusField &f : statusFields(transferOf(model.status())))
            out << QStringLiteral("%1=%2").arg(latin(f.key), latin(f.value));
        out << QStringLiteral("version=%1").arg(model.status().version / 10.0, 0, 'f', 1);
        break;
    }
    case FixtureCommand::Kind::Changes:
        out << QStringLiteral("t=%1").arg(model.unitTimeMs());
        // Only changes the model still keeps, at or after sinceMs, appear. Each changed field
        // becomes its own word prefixed by the change time, such as 1500:KEY=VALUE.
        for (const StatusChange &c : model.statusChanges())
            if (c.atMs >= command.sinceMs)
                for (const QString &field : statusChangeText(c).split(u' ', Qt::SkipEmptyParts))
                    out << QStringLiteral("%1:%2").arg(c.atMs).arg(field);
        break;
    }
    return out.join(u' ').toUtf8();
}

FixtureScript parseFixtureScript(const QString &text) {
    FixtureScript script;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Clears the steps, so a failed script yields none, and records the 1-based line number.
        const auto fail = [&](const QString &why) {
            script.steps.clear();
            script.errorLine = int(n + 1);
            script.error = why;
            return script;
        };
        const qsizetype space = line.indexOf(u' ');
        // With no space, left(-1) is the whole line; the space<0 test below then refuses a line
        // that holds only a time.
        const QString timeText = line.left(space);
        bool ok = false;
        const double secondsFromStart = timeText.toDouble(&ok);
        // Refuses infinity, NaN, negative times and anything over 1e9 seconds before the time is
        // turned into milliseconds.
        if (space < 0 || !ok || !std::isfinite(secondsFromStart) || secondsFromStart < 0 ||
            secondsFromStart > 1e9)
            return fail(QStringLiteral("a line starts with the seconds from the start (2.5), "
                                       "then a set command, not \"%1\"")
                            .arg(line));
        const ParsedFixtureCommand parsed = parseFixtureCommand(QStringView(line).mid(space + 1));
        if (!parsed.command)
            return fail(parsed.error);
        // Only set lines may appear; get and changes are refused here.
        if (parsed.command->kind != FixtureCommand::Kind::Set)
            return fail(QStringLiteral("a script only sets; \"%1\" is for the control socket")
                            .arg(line.mid(space + 1).trimmed()));
        // Seconds round to whole milliseconds, so 2.5 becomes 2500. Steps stay in file order and
        // are not sorted.
        script.steps.emplace_back(std::llround(secondsFromStart * 1000), parsed.command->input);
    }
    return script;
}

} // namespace qmx::sim
