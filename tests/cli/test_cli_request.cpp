// The command line's arguments: port lists, what each command takes, and the refusals that stop a
// call before any port is opened.

#include "cli_options.h"

#include <QTest>
#include <QTimeZone>

using namespace qmx;
using namespace qmx::cli;

// Each private slot is one test; a slot named with _data supplies the rows its partner slot runs
// once per row. Every call is parsed with English as the starting language, which only
// languageOfTheCall overrides.
class TestCliRequest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a port list with the ports it must give. An empty expected list marks a
    // refusal, which works because no accepted list is ever empty.
    void portLists_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QList<int>>("ports"); // empty: refused
        QTest::addRow("one") << "3" << QList<int>{3};
        QTest::addRow("list") << "1,3,5" << QList<int>{1, 3, 5};
        QTest::addRow("range") << "1-8" << QList<int>{1, 2, 3, 4, 5, 6, 7, 8};
        // Order is kept as written, not sorted: 9 comes first, then the range expands to 1, 2, 3.
        QTest::addRow("list and range") << "9,1-3" << QList<int>{9, 1, 2, 3};
        // 255 is the highest accepted port, while 0 and 256 are both refused, so the accepted
        // range runs from 1 to 255.
        QTest::addRow("highest") << "255" << QList<int>{255};
        QTest::addRow("zero") << "0" << QList<int>{};
        QTest::addRow("above 255") << "256" << QList<int>{};
        QTest::addRow("backwards") << "8-1" << QList<int>{};
        // A port named twice refuses the whole list, whether it is repeated or reached by two
        // ranges: 1-3 and 2-4 share 2 and 3.
        QTest::addRow("twice") << "1,1" << QList<int>{};
        QTest::addRow("overlapping ranges") << "1-3,2-4" << QList<int>{};
        QTest::addRow("empty part") << "1,,2" << QList<int>{};
        QTest::addRow("open range") << "3-" << QList<int>{};
        // Only bare digits count as ports. A COM prefix, a plus sign or a leading space each
        // refuse the list.
        QTest::addRow("COM name") << "COM3" << QList<int>{};
        QTest::addRow("sign") << "+3" << QList<int>{};
        QTest::addRow("blank") << " 3" << QList<int>{};
        QTest::addRow("nothing") << "" << QList<int>{};
    }
    // An accepted list must equal the row's ports exactly. A refused one must leave a non-empty
    // message in error, so no refusal is silent.
    void portLists() {
        QFETCH(QString, list);
        QFETCH(QList<int>, ports);
        QString error;
        const auto got = parsePortList(list, Language::English, &error);
        // has_value must match whether the row expects ports, which is why refusals are written as
        // empty lists.
        QCOMPARE(got.has_value(), !ports.isEmpty());
        if (got)
            QCOMPARE(*got, ports);
        else
            QVERIFY(!error.isEmpty());
    }

    // One accepted call per command, each checking the fields its request carries. p is reused
    // throughout, and each QVERIFY2 prints the parser's error if a call is unexpectedly refused.
    void callsUnderstood() {
        const auto parse = [](const QStringList &args) {
            return parseArguments(args, Language::English);
        };
        // "5-12" expands to eight ports, 5 through 12. Options may follow the file, --retries
        // takes its value after '=', and switches not given stay false.
        Parsed p = parse({"write", "--com", "5-12", "golden.Qcf", "--no-backup", "--retries=2"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->operation, Operation::Write);
        QCOMPARE(p.request->ports.size(), 8);
        QCOMPARE(p.request->file, QStringLiteral("golden.Qcf"));
        QVERIFY(p.request->noBackup && !p.request->noVerify && !p.request->corrections);
        QCOMPARE(p.request->retries, 2);

        // The {com} placeholder in -o is replaced by each port's name, so COM2 writes
        // unit-COM2.Qcf.
        p = parse({"read", "--com", "1,2", "-o", "unit-{com}.Qcf", "--json"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->outputFor(QStringLiteral("COM2")), QStringLiteral("unit-COM2.Qcf"));
        QVERIFY(p.request->json);

        // The CSV name "-" is kept as given; seconds is an optional that holds a value only when
        // --seconds appears.
        p = parse({"monitor", "--com", "3", "--csv", "-", "--seconds", "60"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->csv, QStringLiteral("-"));
        QCOMPARE(p.request->seconds, std::optional<int>(60));

        // The switching command is a plain argument after the ports and maps onto qmx::Command.
        p = parse({"command", "--com", "3", "manual"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->switching, qmx::Command::Manual);

        // A value containing a space arrives as one argument; --serial uses the '=' form. The
        // engineer field, not given, stays empty.
        p = parse(
            {"report", "--com", "3", "-o", "r.pdf", "--site", "Substation 3", "--serial=Q-42"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->operation, Operation::Report);
        QCOMPARE(p.request->site, QStringLiteral("Substation 3"));
        QCOMPARE(p.request->serial, QStringLiteral("Q-42"));
        QVERIFY(p.request->engineer.isEmpty());

        // ports needs no --com. Help is reported even when an unknown option such as --fast comes
        // before -h.
        QVERIFY(parse({"ports"}).request);
        QVERIFY(parse({"read", "--help"}).help);
        QVERIFY(parse({"read", "--fast", "-h"}).help);
        // After "--" every argument is plain, even one that starts with a dash.
        p = parse({"diff", "--com", "1", "--", "-old.Qcf"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->file, QStringLiteral("-old.Qcf"));
        // --version and its short form -V need no command.
        QVERIFY(parse({"--version"}).version);
        QVERIFY(parse({"-V"}).version);

        // The production line's spellings: -oFILE, "-" for a stream, devices by path.
        p = parse({"read", "--com", "1", "-ounit.Qcf"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->output, QStringLiteral("unit.Qcf"));
        // "-" as a write's file stays "-", and --dry-run is accepted on a write, unlike on a read.
        p = parse({"write", "--com", "1", "-", "--dry-run"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->file, QStringLiteral("-"));
        QVERIFY(p.request->dryRun);
        // With -o "-", outputToStandard reports true.
        p = parse({"read", "--com", "1", "-o", "-"});
        QVERIFY2(p.request && p.request->outputToStandard(), qPrintable(p.error));
        // --com and --port combine. targets lists the COM port first, then each device in the
        // order given.
        p = parse({"read", "--com", "2", "--port", "/dev/serial/by-id/usb-x-port0,/dev/pts/7", "-o",
                   "u-{com}.Qcf", "--reply-wait", "900", "--quiet"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(
            p.request->targets(),
            (QList<PortDevice>{PortDevice::com(2), PortDevice::at("/dev/serial/by-id/usb-x-port0"),
                               PortDevice::at("/dev/pts/7")}));
        // For a device, {com} becomes a name built from its path: /dev/serial/by-id/usb-x-port0
        // gives serial_by-id_usb-x-port0, with the remaining slashes turned into underscores.
        QCOMPARE(p.request->outputFor("/dev/serial/by-id/usb-x-port0"),
                 QStringLiteral("u-serial_by-id_usb-x-port0.Qcf"));
        // 900 is accepted as a reply wait, in milliseconds, while 499 is refused further down.
        QCOMPARE(p.request->replyWaitMs, std::optional<int>(900));
        QVERIFY(p.request->quiet);
        // --items takes numbers or keys. over_voltage names item 9, so "10,over_voltage" gives
        // {10, 9} in that order.
        p = parse({"read", "--com", "1", "--items", "10,over_voltage"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->readItems, (std::vector<std::uint8_t>{10, 9}));
        // headerFor substitutes {com} into the serial for each port, while the site is the same
        // for every unit.
        p = parse({"report", "--com", "1,2", "-o", "r-{com}.pdf", "--serial", "Q-{com}", "--site",
                   "Line 2"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->headerFor("COM2").serial, QStringLiteral("Q-COM2"));
        QCOMPARE(p.request->headerFor("COM2").site, QStringLiteral("Line 2"));

        // Writes and diffs name the unit for its record, with the report's rules.
        p = parse({"write", "--com", "1,2", "f.Qcf", "--serial", "Q-{com}", "--units", "u.csv"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->serialFor("COM1"), QStringLiteral("Q-COM1"));
        QCOMPARE(p.request->unitsFile, QStringLiteral("u.csv"));
        // A single device may carry one fixed serial, since only one unit is involved.
        p = parse({"diff", "--port", "/dev/pts/3", "f.Qcf", "--serial", "SN-9"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->serialFor("/dev/pts/3"), QStringLiteral("SN-9"));

        // A test: its plan, its answers, and the check that reads the plan alone.
        p = parse({"test", "eol.yaml", "--com", "1-4", "--answers", "no", "--serial", "Q-{com}"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->operation, Operation::Test);
        QCOMPARE(p.request->plan, QStringLiteral("eol.yaml"));
        QCOMPARE(p.request->ports.size(), 4);
        QCOMPARE(p.request->answers, std::optional<bool>(false));
        QCOMPARE(p.request->serialFor("COM3"), QStringLiteral("Q-COM3"));
        // With --check, only the plan is read: no ports are needed and answers stays unset.
        p = parse({"test", "--check", "eol.yaml", "--json"});
        QVERIFY2(p.request, qPrintable(p.error));
        QVERIFY(p.request->checkPlan && !p.request->answers);
        QCOMPARE(p.request->plan, QStringLiteral("eol.yaml"));
    }

    // A list option given again adds to its list, in the order given; nothing is dropped.
    void repeatedListsAdd() {
        const auto parse = [](const QStringList &args) {
            return parseArguments(args, Language::English);
        };
        // Each --set item=value pair is appended in order, so item 10 comes before item 9.
        Parsed p = parse({"write", "--com", "1", "f.Qcf", "--set", "10=180", "--set", "9=260"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->setValues,
                 (std::vector<std::pair<std::uint8_t, int>>{{10, 180}, {9, 260}}));
        // A repeated --com adds its ports after the earlier ones.
        p = parse({"read", "--com", "3", "--com", "7"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->ports, (QList<int>{3, 7}));
        // Although --port comes first here, targets still puts COM2 ahead of both devices. The
        // devices keep their given order, and the '=' form works for --port too.
        p = parse({"read", "--port", "/dev/ttyUSB0", "--com", "2", "--port=tcp://10.0.0.7:4001"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->targets(),
                 (QList<PortDevice>{PortDevice::com(2), PortDevice::at("/dev/ttyUSB0"),
                                    PortDevice::at("tcp://10.0.0.7:4001")}));
        // Items gather across repeats: 10, then 9 for over_voltage, then 2.
        p = parse({"read", "--com", "1", "--items", "10", "--items", "over_voltage,2"});
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->readItems, (std::vector<std::uint8_t>{10, 9, 2}));
        // A switch given twice is still the one switch.
        p = parse({"read", "--com", "1", "--json", "--json"});
        QVERIFY2(p.request && p.request->json, qPrintable(p.error));
    }

    // --force goes with every option that names a file the call writes.
    void forceGoesWithEveryOutput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addRow("read -o") << QStringList{"read", "--com", "1", "-o", "u.Qcf", "--force"};
        QTest::addRow("report -o") << QStringList{"report", "--com", "1", "-o", "r.pdf", "--force"};
        QTest::addRow("monitor --csv")
            << QStringList{"monitor", "--com", "1", "--csv", "log.csv", "--force"};
    }
    // Each row must accept --force. The same call without it must also be accepted, with force
    // false, which shows --force is allowed there but never required.
    void forceGoesWithEveryOutput() {
        QFETCH(QStringList, args);
        Parsed p = parseArguments(args, Language::English);
        QVERIFY2(p.request && p.request->force, qPrintable(p.error));
        args.removeAll(QStringLiteral("--force"));
        p = parseArguments(args, Language::English);
        QVERIFY2(p.request && !p.request->force, qPrintable(p.error));
    }

    // history's filters, each as the store takes it; no port is needed.
    void historyCalls() {
        // The history filters are stored as the store takes them: --com 5 becomes the port text
        // "COM5", and ended_early becomes RecordResult::EndedEarly.
        Parsed p = parseArguments({"history", "--serial", "SN-4711", "--com", "5", "--since",
                                   "2026-03-01", "--until", "2026-03-31", "--result", "ended_early",
                                   "--kind", "write", "--limit", "20", "--csv"},
                                  Language::English);
        QVERIFY2(p.request, qPrintable(p.error));
        const HistoryQuery &q = p.request->history;
        QCOMPARE(p.request->operation, Operation::History);
        QCOMPARE(q.filter.serial, QStringLiteral("SN-4711"));
        QCOMPARE(q.filter.port, QStringLiteral("COM5"));
        // A bare day given to --since starts at the beginning of that day.
        QCOMPARE(*q.filter.since, QDate(2026, 3, 1).startOfDay());
        // A day given to --until is the whole of it.
        QCOMPARE(*q.filter.until, QDate(2026, 4, 1).startOfDay().addMSecs(-1));
        QCOMPARE(q.filter.result, std::optional(RecordResult::EndedEarly));
        QCOMPARE(q.filter.kind, std::optional(RecordKind::Write));
        QCOMPARE(q.filter.limit, 20);
        // --csv is a plain switch here; id stays empty because --id was not given.
        QVERIFY(q.csv && q.id.isEmpty());

        // Without --limit, the newest few; --limit 0, every one.
        p = parseArguments({"history"}, Language::English);
        QVERIFY2(p.request, qPrintable(p.error));
        // Without --limit, DefaultHistoryLimit applies; an explicit 0 is kept as 0 rather than
        // replaced by the default.
        QCOMPARE(p.request->history.filter.limit, DefaultHistoryLimit);
        p = parseArguments({"history", "--limit", "0"}, Language::English);
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->history.filter.limit, 0);

        // --csv takes no value in history; in monitor it still names the file.
        p = parseArguments({"history", "--csv", "--port", "/dev/pts/4"}, Language::English);
        QVERIFY2(p.request && p.request->history.csv, qPrintable(p.error));
        QCOMPARE(p.request->history.filter.port, QStringLiteral("/dev/pts/4"));
        // In monitor, the word after --csv is a file name, even when it spells a command.
        p = parseArguments({"monitor", "--com", "1", "--csv", "history"}, Language::English);
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->csv, QStringLiteral("history"));

        // The id is kept exactly as given and may be combined with --json.
        p = parseArguments({"history", "--id", "6d0c2f1e-0000-4000-8000-000000000001", "--json"},
                           Language::English);
        QVERIFY2(p.request, qPrintable(p.error));
        QCOMPARE(p.request->history.id, QStringLiteral("6d0c2f1e-0000-4000-8000-000000000001"));
    }

    // Each row holds the given text, whether the end of the day is asked for, and the expected
    // date-time. An invalid QDateTime marks a refusal.
    void historyDates_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("endOfDay");
        QTest::addColumn<QDateTime>("wanted"); // invalid: refused
        // A fixed zone 8 × 3600 = 28800 seconds ahead of UTC, matching the "+08:00" in the text.
        const QTimeZone plus8 = QTimeZone(8 * 3600);
        QTest::addRow("day") << "2026-03-01" << false << QDate(2026, 3, 1).startOfDay();
        // With endOfDay set, a bare day becomes the next day's start minus 1 ms, the last moment
        // of the given day.
        QTest::addRow("day, to its end")
            << "2026-03-01" << true << QDate(2026, 3, 2).startOfDay().addMSecs(-1);
        QTest::addRow("time with offset") << "2026-03-01T08:30:00+08:00" << false
                                          << QDateTime(QDate(2026, 3, 1), QTime(8, 30), plus8);
        // A given time of day is kept as written even when endOfDay is set.
        QTest::addRow("time in UTC")
            << "2026-03-01T00:30Z" << true
            << QDateTime(QDate(2026, 3, 1), QTime(0, 30), QTimeZone::utc());
        // Text without an offset is read as local time, milliseconds included.
        QTest::addRow("local time") << "2026-03-01T08:30:15.250" << false
                                    << QDateTime(QDate(2026, 3, 1), QTime(8, 30, 15, 250));
        // Each of the rows below is refused: a month of 13, a two-digit year, a word, trailing
        // text after the date, and an empty string.
        QTest::addRow("no such month") << "2026-13-01" << false << QDateTime();
        QTest::addRow("two-digit year") << "26-03-01" << false << QDateTime();
        QTest::addRow("words") << "yesterday" << false << QDateTime();
        QTest::addRow("trailing text") << "2026-03-01x" << false << QDateTime();
        QTest::addRow("empty") << "" << false << QDateTime();
    }
    void historyDates() {
        QFETCH(QString, given);
        QFETCH(bool, endOfDay);
        QFETCH(QDateTime, wanted);
        // The date text is passed straight to parseHistoryDate, so these rows cover the date rule
        // apart from the rest of the call.
        const std::optional<QDateTime> got = parseHistoryDate(given, endOfDay);
        // A result must exist exactly when the row's expected value is valid.
        QCOMPARE(got.has_value(), wanted.isValid());
        if (got)
            QCOMPARE(*got, wanted);
    }

    // Each refusal says what is wrong; none of them gets as far as a port.
    void callsRefused_data() {
        // Each row holds a refused call and a piece of text its error must contain. One row checks
        // one piece, so an empty call appears twice.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        // The empty call must say that no command was given, and its list of commands must reach
        // as far as history and test.
        QTest::addRow("nothing") << QStringList{} << "No command";
        QTest::addRow("nothing: every command named") << QStringList{} << "history or test";
        // --csv "-" and --json would both write to standard output, so the pair is refused.
        QTest::addRow("monitor: JSON and CSV both on standard output")
            << QStringList{"monitor", "--com", "1", "--csv", "-", "--json"} << "--csv -";
        QTest::addRow("unknown command") << QStringList{"erase", "--com", "1"} << "erase";
        QTest::addRow("no ports") << QStringList{"read"} << "--com";
        QTest::addRow("ports with --com") << QStringList{"ports", "--com", "1"} << "--com";
        // The message names the .Qcf file a write expects.
        QTest::addRow("write without file") << QStringList{"write", "--com", "1"} << ".Qcf";
        // diff takes a single file, and the message names the surplus one.
        QTest::addRow("two files")
            << QStringList{"diff", "--com", "1", "a.Qcf", "b.Qcf"} << "b.Qcf";
        QTest::addRow("option of another command")
            << QStringList{"read", "--com", "1", "--no-backup"} << "--no-backup";
        QTest::addRow("unknown option") << QStringList{"read", "--com", "1", "--fast"} << "--fast";
        QTest::addRow("value missing") << QStringList{"read", "--com"} << "--com";
        // --count and --seconds cannot be given together.
        QTest::addRow("count and seconds")
            << QStringList{"monitor", "--com", "1", "--count", "2", "--seconds", "5"} << "--count";
        // A count of 0 is refused with its value quoted. Retries of 11 are refused, while 2 was
        // accepted above.
        QTest::addRow("count zero")
            << QStringList{"monitor", "--com", "1", "--count", "0"} << "\"0\"";
        QTest::addRow("retries above 10")
            << QStringList{"write", "--com", "1", "f.Qcf", "--retries", "11"} << "\"11\"";
        // Two ports writing to one file name without {com} are refused, and the message points to
        // {com}.
        QTest::addRow("several outputs in one file")
            << QStringList{"read", "--com", "1-2", "-o", "u.Qcf"} << "{com}";
        // The message lists the switching commands, close1 among them.
        QTest::addRow("no switching command") << QStringList{"command", "--com", "1"} << "close1";
        QTest::addRow("unknown switching command")
            << QStringList{"command", "--com", "1", "open"} << "open";
        QTest::addRow("language") << QStringList{"ports", "--lang", "fr"} << "fr";
        QTest::addRow("report without file") << QStringList{"report", "--com", "1"} << "-o";
        QTest::addRow("several reports in one file")
            << QStringList{"report", "--com", "1,2", "-o", "r.pdf"} << "{com}";
        // Report header fields such as --site are refused on a read.
        QTest::addRow("report header on a read")
            << QStringList{"read", "--com", "1", "--site", "A"} << "--site";
        QTest::addRow("value given to a switch")
            << QStringList{"read", "--com", "1", "--json=yes"} << "--json";
        QTest::addRow("unknown short option is named")
            << QStringList{"read", "--com", "1", "-x"} << "\"-x\"";
        QTest::addRow("unknown item")
            << QStringList{"read", "--com", "1", "--items", "9,4x"} << "\"4x\"";
        QTest::addRow("item twice")
            << QStringList{"read", "--com", "1", "--items", "9,over_voltage"} << "twice";
        // --items and -o cannot be combined on a read.
        QTest::addRow("items with a file")
            << QStringList{"read", "--com", "1", "--items", "9", "-o", "u.Qcf"} << "-o";
        // A trailing comma leaves an empty device in the list.
        QTest::addRow("empty device")
            << QStringList{"read", "--port", "/dev/ttyUSB0,"} << "device list";
        // A repeated device is refused, just as a repeated COM port is.
        QTest::addRow("device twice")
            << QStringList{"read", "--port", "/dev/ttyUSB0,/dev/ttyUSB0"} << "twice";
        // 499 is refused here, while 900 is accepted above.
        QTest::addRow("reply wait shorter than the controller's")
            << QStringList{"read", "--com", "1", "--reply-wait", "499"} << "\"499\"";
        QTest::addRow("dry run of a read")
            << QStringList{"read", "--com", "1", "--dry-run"} << "--dry-run";
        // One fixed serial across several units is refused; a {com} pattern would be accepted
        // instead.
        QTest::addRow("one serial for several units")
            << QStringList{"report", "--com", "1,2", "-o", "r-{com}.pdf", "--serial", "Q-42"}
            << "--serial";
        // /dev/a/tty and /dev/a_tty both map to a_tty, so both would write u-a_tty.Qcf, and that
        // name is reported.
        QTest::addRow("two devices, one file")
            << QStringList{"read", "--port", "/dev/a/tty,/dev/a_tty", "-o", "u-{com}.Qcf"}
            << "u-a_tty.Qcf";
        // With "-" as the file and --corrections, both would need standard input.
        QTest::addRow("file and password both from standard input")
            << QStringList{"write", "--com", "1", "-", "--corrections"} << "standard input";
        QTest::addRow("one serial for several units written")
            << QStringList{"write", "--com", "1,2", "f.Qcf", "--serial", "Q-42"} << "--serial";
        QTest::addRow("one serial for several units compared")
            << QStringList{"diff", "--com", "1,2", "f.Qcf", "--serial", "Q-42"} << "--serial";
        QTest::addRow("units on a read")
            << QStringList{"read", "--com", "1", "--units", "u.csv"} << "--units";
        // Bad dates are echoed back: a wrong format, a day that does not exist, and hour 25.
        QTest::addRow("history: not a date")
            << QStringList{"history", "--since", "13/12/2026"} << "13/12/2026";
        QTest::addRow("history: no such day")
            << QStringList{"history", "--until", "2026-02-30"} << "2026-02-30";
        QTest::addRow("history: not a time")
            << QStringList{"history", "--since", "2026-02-03T25:00"} << "2026-02-03T25:00";
        // A --since later than --until is refused.
        QTest::addRow("history: since after until")
            << QStringList{"history", "--since", "2026-03-02", "--until", "2026-03-01"}
            << "--since";
        QTest::addRow("history: unknown result")
            << QStringList{"history", "--result", "ok"} << "\"ok\"";
        QTest::addRow("history: unknown kind")
            << QStringList{"history", "--kind", "read"} << "\"read\"";
        // -1 is refused, while 0 is accepted above.
        QTest::addRow("history: limit below zero")
            << QStringList{"history", "--limit", "-1"} << "\"-1\"";
        QTest::addRow("history: json and csv")
            << QStringList{"history", "--json", "--csv"} << "--csv";
        // --id cannot be combined with filters such as --serial.
        QTest::addRow("history: id with a filter")
            << QStringList{"history", "--id", "x", "--serial", "S"} << "--id";
        // History's --com takes a single port, not a range.
        QTest::addRow("history: port range") << QStringList{"history", "--com", "1-3"} << "1-3";
        QTest::addRow("history: option of a write")
            << QStringList{"history", "--no-backup"} << "--no-backup";
        // History takes no plain arguments.
        QTest::addRow("history: a plain argument") << QStringList{"history", "SN-1"} << "SN-1";
        // One value, given twice: which was meant is not known, so neither is taken.
        QTest::addRow("serial twice")
            << QStringList{"write", "--com", "1", "f.Qcf", "--serial", "A", "--serial", "B"}
            << "--serial";
        // -o and --output are one option. The second spelling is refused and named in the message.
        QTest::addRow("output twice, two spellings")
            << QStringList{"read", "--com", "1", "-o", "a.Qcf", "--output", "b.Qcf"} << "--output";
        QTest::addRow("retries twice")
            << QStringList{"write", "--com", "1", "f.Qcf", "--retries", "1", "--retries=2"}
            << "--retries";
        QTest::addRow("csv file twice")
            << QStringList{"monitor", "--com", "1", "--csv", "a.csv", "--csv", "b.csv"} << "--csv";
        QTest::addRow("language twice")
            << QStringList{"ports", "--lang", "en", "--lang", "zh"} << "--lang";
        // History takes one port filter, so a second --com is refused even though read accepts
        // repeats.
        QTest::addRow("history: one port, twice")
            << QStringList{"history", "--com", "1", "--com", "2"} << "--com";
        // An item once in the whole call, however it is named.
        QTest::addRow("item twice in one --set")
            << QStringList{"write", "--com", "1", "f.Qcf", "--set", "9=250,9=260"} << "item 9";
        // The number 9 and the key over_voltage are the same item, and the message names it as
        // "item 9".
        QTest::addRow("item twice, number and key")
            << QStringList{"write", "--com", "1", "f.Qcf", "--set", "9=250,over_voltage=260"}
            << "item 9";
        QTest::addRow("item twice across --set")
            << QStringList{"write", "--com", "1", "f.Qcf", "--set", "9=250", "--set", "9=260"}
            << "item 9";
        // Overlap across separate --com options is caught too, and the message names COM3.
        QTest::addRow("port twice across --com")
            << QStringList{"read", "--com", "1-3", "--com", "3"} << "COM3";
        QTest::addRow("device twice across --port")
            << QStringList{"read", "--port", "/dev/ttyUSB0", "--port", "/dev/ttyUSB0"} << "twice";
        QTest::addRow("item twice across --items")
            << QStringList{"read", "--com", "1", "--items", "9", "--items", "over_voltage"}
            << "twice";
        // A device that cannot be one is a usage error, not a port found missing later.
        QTest::addRow("device: no host")
            << QStringList{"read", "--port", "tcp://:4001"} << "tcp://:4001";
        QTest::addRow("device: no port number")
            << QStringList{"read", "--port", "rfc2217://10.0.0.7"} << "rfc2217://10.0.0.7";
        QTest::addRow("device: port number too large")
            << QStringList{"read", "--port", "tcp://10.0.0.7:70000"} << "tcp://10.0.0.7:70000";
        QTest::addRow("device: another scheme")
            << QStringList{"read", "--port", "http://10.0.0.7:80"} << "http://10.0.0.7:80";
        // A bare name is not a device, and neither is a COM name, which belongs to --com.
        QTest::addRow("device: not a path")
            << QStringList{"read", "--port", "ttyUSB0"} << "\"ttyUSB0\" is not a device";
        QTest::addRow("device: a port's name")
            << QStringList{"read", "--port", "COM3"} << "\"COM3\" is not a device";
        // --force says what an output may replace: it goes only where a file is written.
        QTest::addRow("force without a file")
            << QStringList{"read", "--com", "1", "--force"} << "--force";
        QTest::addRow("force with standard output")
            << QStringList{"read", "--com", "1", "-o", "-", "--force"} << "--force";
        QTest::addRow("force on a write")
            << QStringList{"write", "--com", "1", "f.Qcf", "--force"} << "--force";
        // An empty output or CSV name is refused.
        QTest::addRow("empty output name") << QStringList{"read", "--com", "1", "-o", ""} << "-o";
        QTest::addRow("empty csv name")
            << QStringList{"monitor", "--com", "1", "--csv", ""} << "--csv";
        // A test needs one plan and ports, unless --check is given. A second plan is named in the
        // message.
        QTest::addRow("test without a plan") << QStringList{"test", "--com", "1"} << "plan file";
        QTest::addRow("test without ports") << QStringList{"test", "eol.yaml"} << "--com";
        QTest::addRow("test with two plans")
            << QStringList{"test", "a.yaml", "b.yaml", "--com", "1"} << "b.yaml";
        // --answers accepts only yes or no, and only once.
        QTest::addRow("answers neither yes nor no")
            << QStringList{"test", "eol.yaml", "--com", "1", "--answers", "maybe"} << "\"maybe\"";
        QTest::addRow("answers given twice")
            << QStringList{"test", "eol.yaml", "--com", "1", "--answers", "yes", "--answers", "no"}
            << "--answers";
        // --check refuses both ports and answers.
        QTest::addRow("a check with ports")
            << QStringList{"test", "--check", "eol.yaml", "--com", "1"} << "--com";
        QTest::addRow("a check with answers")
            << QStringList{"test", "--check", "eol.yaml", "--answers", "yes"} << "--answers";
        // --answers belongs to test alone.
        QTest::addRow("answers on a write")
            << QStringList{"write", "--com", "1", "f.Qcf", "--answers", "yes"} << "--answers";
    }
    // Every row must end with no request and an error containing the row's text. QVERIFY2 prints
    // the full error whenever the text is missing.
    void callsRefused() {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        const Parsed p = parseArguments(args, Language::English);
        QVERIFY(!p.request);
        QVERIFY2(p.error.contains(says), qPrintable(p.error));
    }

    // --lang anywhere in the call sets the language of every message, refusals included.
    void languageOfTheCall() {
        // --lang zh comes after the unknown --fast, yet the refusal is still in Chinese, so the
        // language is settled before the unknown option is reported.
        Parsed p = parseArguments({"read", "--fast", "--lang", "zh"}, Language::English);
        QCOMPARE(p.language, Language::Chinese);
        QVERIFY2(p.error.contains(QStringLiteral("没有选项")), qPrintable(p.error));
        // With no --lang, the starting language passes into the request.
        p = parseArguments({"ports"}, Language::Chinese);
        QCOMPARE(p.request->language, Language::Chinese);
        // --lang=en before the command overrides the Chinese start.
        p = parseArguments({"--lang=en", "ports"}, Language::Chinese);
        QCOMPARE(p.request->language, Language::English);
    }
};

// Runs every slot under QCoreApplication, since these tests need no widgets.
QTEST_GUILESS_MAIN(TestCliRequest)
#include "test_cli_request.moc"
