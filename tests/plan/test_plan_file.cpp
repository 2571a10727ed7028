// A test plan's file read into typed steps, and refused whole, with its line, column and reason,
// when anything in it is wrong; the judging of a measurement against its limits.

#include "plan_outcome.h"
#include "plan_rig.h"
#include "quantities.h"
#include "reading_row.h"

#include <QTest>

using namespace qmx;

using plan_rig::parse;

namespace {

// A valid plan around one step's lines (each indented by four).
QByteArray withStep(const QByteArray &step) {
    return "name: EOL\nversion: 4\nsteps:\n  - name: S\n" + step;
}

} // namespace

class TestPlanFile : public QObject {
    Q_OBJECT

private slots:
    void aWholePlanBecomesTypedSteps() {
        const QByteArray yaml = R"(name: ATS end-of-line   # shown and recorded
version: 4
steps:
  - name: Software version
    check: {version: "1.2", switch1: closed}
  - name: Program
    write: golden.Qcf
    set: {priority: 3, 3: 1}
  - name: Parameters held
    compare: ../golden.Qcf
  - name: Source I voltages
    measure:
      samples: 3
      limits:
        ua1: [207, 253]
        ub1: {min: 207, max: 253, marginal: 5}
        uclose1: {min: 200}
  - name: Transfer to source II
    command: close2
    wait_for: {switch2: closed}
    within: 10
    continue_on_fail: true
  - name: Delays
    wait_for: {start_delay: 30}
    within: 0.5
  - name: Lamp check
    prompt: "Is lamp 2# Normal lit?"
  - name: Settle
    pause: 2
)";
        // A PlanLoad holds a plan on success and a refusal otherwise; the test relies on exactly
        // one of the two being set.
        const PlanLoad load = parse(yaml);
        // If parsing fails, the English refusal text becomes the failure message.
        QVERIFY2(load.plan,
                 load.refusal ? qPrintable(planRefusalText(*load.refusal, Language::English)) : "");
        const Plan &p = *load.plan;
        QCOMPARE(p.name, QStringLiteral("ATS end-of-line"));
        QCOMPARE(p.version, QStringLiteral("4"));
        QCOMPARE(p.file, QStringLiteral("/line/plans/eol.yaml"));
        QCOMPARE(p.sha256.size(), 64);
        QCOMPARE(p.steps.size(), std::size_t(8));
        QCOMPARE(p.steps[1].place.line, 6);
        QCOMPARE(p.steps[1].place.column, 5);

        // std::get throws if the step holds another kind of action, so the test also fails on the
        // wrong action type.
        const auto &check = std::get<CheckAction>(p.steps[0].action);
        QCOMPARE(check.expect.size(), std::size_t(2));
        QCOMPARE(check.expect[0].quantity, QStringLiteral("version"));
        // Check values stay words, including the quoted "1.2" and the state "closed".
        QCOMPARE(check.expect[0].word, std::optional<QString>(QStringLiteral("1.2")));
        QCOMPARE(check.expect[1].word, std::optional<QString>(QStringLiteral("closed")));

        // The file's nine parameters, with items 1 and 3 from set.
        const auto &write = std::get<WriteAction>(p.steps[1].action);
        QCOMPARE(write.values.file, QStringLiteral("/line/plans/golden.Qcf"));
        // Keys are item numbers. Items 1 and 3 come from set: priority is item 1 with value 3, and
        // key 3 gives value 1. The other nine items come from the file, making eleven in all.
        const std::map<std::uint8_t, int> sent{{1, 3},  {2, 1},  {3, 1},   {6, 5},
                                               {7, 5},  {8, 60}, {9, 264}, {10, 172},
                                               {17, 1}, {18, 0}, {19, 0}};
        QCOMPARE(write.values.sent, ControllerValues{sent});
        // Without set, items 1 and 3 are kept as the controller holds them: not in the values.
        const auto &compare = std::get<CompareAction>(p.steps[2].action);
        QCOMPARE(compare.values.file, QStringLiteral("/line/golden.Qcf"));
        // Nine items: the eleven sent by the write step minus items 1 and 3, which only set
        // supplied.
        QCOMPARE(compare.values.sent.items.size(), std::size_t(9));
        // The two steps name different paths, "/line/plans/golden.Qcf" and "/line/golden.Qcf", yet
        // their values carry equal hashes.
        QCOMPARE(compare.values.sha256, write.values.sha256);

        const auto &measure = std::get<MeasureAction>(p.steps[3].action);
        QCOMPARE(measure.samples, 3);
        // The list form [min, max] gives a marginal of 0, the map form carries its own marginal,
        // and a map with only min leaves max unset.
        QCOMPARE(measure.limits[0].limits, (Limits{207.0, 253.0, 0}));
        QCOMPARE(measure.limits[1].limits, (Limits{207.0, 253.0, 5}));
        QCOMPARE(measure.limits[2].limits, (Limits{200.0, std::nullopt, 0}));
        QCOMPARE(measure.limits[1].place.line, 16);

        const auto &command = std::get<CommandAction>(p.steps[4].action);
        // The plan word "close2" becomes Command::CloseOnto2.
        QCOMPARE(command.command, Command::CloseOnto2);
        QVERIFY(command.waitFor);
        // within is in seconds and is stored in milliseconds: 10 becomes 10000 here, and 0.5
        // becomes 500 below.
        QCOMPARE(command.waitFor->withinMs, 10000);
        QVERIFY(p.steps[4].continueOnFail);
        // continue_on_fail is false unless the step sets it.
        QVERIFY(!p.steps[3].continueOnFail);
        const auto &wait = std::get<WaitForAction>(p.steps[5].action);
        QCOMPARE(wait.withinMs, 500);
        // A single number in wait_for becomes min = max = 30 with no margin, which judge passes at
        // exactly 30.
        QCOMPARE(wait.expect[0].limits, (Limits{30.0, 30.0, 0}));
        const auto &prompt = std::get<PromptAction>(p.steps[6].action);
        QCOMPARE(prompt.question, QStringLiteral("Is lamp 2# Normal lit?"));
        // A prompt with no within gets DefaultPromptWithinMs.
        QCOMPARE(prompt.withinMs, DefaultPromptWithinMs);
        // A pause is given in seconds: 2 becomes 2000 ms.
        QCOMPARE(std::get<PauseAction>(p.steps[7].action).ms, 2000);
    }

    // Each refusal names the place of what is wrong: line and column from 1, columns in
    // characters.
    void refusalsNameTheirPlace_data() {
        QTest::addColumn<QByteArray>("yaml");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("key");
        // The fault is stored as an int, so the data column needs no registered metatype for
        // PlanFault.
        const auto row = [](const char *name, const QByteArray &yaml, PlanFault f, int line,
                            int column, const char *key) {
            QTest::addRow("%s", name) << yaml << int(f) << line << column << QString(key);
        };
        row("unknown top key", "name: a\nversion: 1\nstep: []\n", PlanFault::UnknownKey, 3, 1,
            "step");
        row("key given twice", "name: a\nname: b\nversion: 1\nsteps: []\n", PlanFault::DuplicateKey,
            2, 1, "name");
        row("no version", "name: a\nsteps:\n  - {name: s, pause: 1}\n", PlanFault::MissingKey, 1, 1,
            "version");
        // Faults about a value point at the value: "steps: " takes 7 columns, so the 3 is at
        // column 8. Faults about a key point at the key.
        row("steps not a list", "name: a\nversion: 1\nsteps: 3\n", PlanFault::WrongKind, 3, 8,
            "steps");
        row("no steps", "name: a\nversion: 1\nsteps: []\n", PlanFault::NoSteps, 3, 8, "steps");
        row("empty name", withStep("    pause: 1\n").replace("name: S", "name: ' '"),
            PlanFault::EmptyText, 4, 11, "name");
        row("no action", withStep("    continue_on_fail: true\n"), PlanFault::NoAction, 4, 5, "");
        row("two actions", withStep("    pause: 1\n    prompt: Lit?\n"), PlanFault::TwoActions, 6,
            5, "prompt");
        row("set without write", withStep("    pause: 1\n    set: {priority: 3}\n"),
            PlanFault::WithoutItsAction, 6, 5, "set");
        row("within without a wait", withStep("    command: auto\n    within: 3\n"),
            PlanFault::WithoutItsAction, 6, 5, "within");
        row("wait_for without within", withStep("    wait_for: {switch2: closed}\n"),
            PlanFault::MissingKey, 5, 5, "within");
        row("unknown quantity", withStep("    check: {ua3: 230}\n"), PlanFault::UnknownQuantity, 5,
            13, "ua3");
        row("a state measured", withStep("    measure: {limits: {switch1: [0, 1]}}\n"),
            PlanFault::NotMeasurable, 5, 24, "switch1");
        row("unknown state", withStep("    check: {switch1: shut}\n"), PlanFault::UnknownWord, 5,
            22, "switch1");
        row("not a version", withStep("    check: {version: 1.23}\n"), PlanFault::UnknownWord, 5,
            22, "version");
        row("a word for a number", withStep("    check: {ua1: high}\n"), PlanFault::WordForNumber,
            5, 18, "ua1");
        row("min above max", withStep("    measure:\n      limits:\n        ua1: [253, 207]\n"),
            PlanFault::MinAboveMax, 7, 14, "ua1");
        row("limits of three", withStep("    measure: {limits: {ua1: [1, 2, 3]}}\n"),
            PlanFault::ListNotTwo, 5, 29, "ua1");
        row("limits without a bound", withStep("    measure: {limits: {ua1: {marginal: 2}}}\n"),
            PlanFault::NoBound, 5, 29, "ua1");
        // Column 45 is the -1 itself: the key ua1 starts at column 13 and the value map at column
        // 18.
        row("marginal below 0", withStep("    check: {ua1: {min: 1, max: 9, marginal: -1}}\n"),
            PlanFault::BadMarginal, 5, 45, "ua1");
        // 200 + 20 and 240 − 20 meet at 220, so the two marginal bands cover the whole range and
        // no value could pass. No single value is at fault, so the refusal points at the whole map
        // at column 18.
        row("marginal leaving nothing to pass",
            withStep("    check: {ua1: {min: 200, max: 240, marginal: 20}}\n"),
            PlanFault::BadMarginal, 5, 18, "ua1");
        row("no limits", withStep("    measure: {samples: 2}\n"), PlanFault::MissingKey, 5, 14,
            "limits");
        row("samples 0", withStep("    measure: {samples: 0, limits: {ua1: 1}}\n"),
            PlanFault::OutOfRange, 5, 24, "samples");
        // A quoted "3" is a string, not a number, so it is refused as the wrong kind.
        row("samples quoted", withStep("    measure: {samples: \"3\", limits: {ua1: 1}}\n"),
            PlanFault::WrongKind, 5, 24, "samples");
        row("pause of nothing", withStep("    pause: 0\n"), PlanFault::OutOfRange, 5, 12, "pause");
        row("pause beyond an hour", withStep("    pause: 3601\n"), PlanFault::OutOfRange, 5, 12,
            "pause");
        row("continue_on_fail not true or false",
            withStep("    pause: 1\n    continue_on_fail: maybe\n"), PlanFault::WrongKind, 6, 23,
            "continue_on_fail");
        row("unknown command", withStep("    command: open2\n"), PlanFault::UnknownCommand, 5, 14,
            "command");
        row("file not there", withStep("    write: missing.Qcf\n"), PlanFault::FileRefused, 5, 12,
            "write");
        row("file of another kind", withStep("    compare: bad.Qcf\n"), PlanFault::FileRefused, 5,
            14, "compare");
        // Column 24 is the unknown item "colour", while the key reported is still "set"; the same
        // holds for the next three rows.
        row("unknown item", withStep("    write: golden.Qcf\n    set: {priority: 3, colour: 2}\n"),
            PlanFault::UnknownItem, 6, 24, "set");
        row("a correction set", withStep("    write: golden.Qcf\n    set: {11: 230}\n"),
            PlanFault::CorrectionItem, 6, 11, "set");
        // Item 1 is priority, so naming it again is refused at the second name, column 17.
        row("item by number and key",
            withStep("    write: golden.Qcf\n    set: {1: 3, priority: 2}\n"), PlanFault::ItemTwice,
            6, 17, "set");
        row("value out of range", withStep("    write: golden.Qcf\n    set: {over_voltage: 400}\n"),
            PlanFault::ValueRefused, 6, 25, "set");
        // Column 18 is where the first CJK character starts, the same column an ASCII word would
        // have.
        row("columns count characters", withStep("    check: {ua1: 电压}\n"),
            PlanFault::WordForNumber, 5, 18, "ua1");
        // The four characters of "电压检查" count as one column each, so the x is at column 25.
        // Counting UTF-8 bytes, they would take 12 and push it to 33.
        row("columns after wide characters",
            "name: 出厂测试\nversion: 1\nsteps:\n  - {name: 电压检查, pause: x}\n",
            PlanFault::WrongKind, 4, 25, "pause");
        row("not YAML", "name: a\nversion: 1\nsteps: [1, 2\n", PlanFault::NotYaml, 4, 1, "");
        row("two plans in one file", "name: a\nversion: 1\nsteps: []\n---\nname: b\n",
            PlanFault::SeveralPlans, 5, 1, "");
        row("empty file", "", PlanFault::WrongKind, 1, 1, "");
    }

    void refusalsNameTheirPlace() {
        QFETCH(QByteArray, yaml);
        QFETCH(int, fault);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(QString, key);
        const PlanLoad load = parse(yaml);
        QVERIFY(!load.plan);
        QVERIFY(load.refusal);
        const PlanRefusal &r = *load.refusal;
        // The English text is built once and used both as the failure message and for the prefix
        // check below.
        const QString said = planRefusalText(r, Language::English);
        QVERIFY2(r.fault == PlanFault(fault), qPrintable(said));
        QCOMPARE(r.place.file, QStringLiteral("/line/plans/eol.yaml"));
        QCOMPARE(r.place.line, line);
        QCOMPARE(r.place.column, column);
        QCOMPARE(r.key, key);
        // Said with its place, in both languages.
        QVERIFY2(
            said.startsWith(QStringLiteral("/line/plans/eol.yaml:%1:%2: ").arg(line).arg(column)),
            qPrintable(said));
        QVERIFY(!planRefusalText(r, Language::Chinese).isEmpty());
        QVERIFY(!planFaultName(r.fault).isEmpty());
    }

    // The file's own refusal comes through: which field, and why.
    void aRefusedFileSaysWhy() {
        const PlanLoad load = parse(withStep("    write: missing.Qcf\n"));
        QVERIFY(load.refusal);
        const QString said = planRefusalText(*load.refusal, Language::English);
        // The refusal text carries the resolved absolute path and the system's message for a file
        // that does not exist.
        QVERIFY2(said.contains(QStringLiteral("/line/plans/missing.Qcf")) &&
                     said.contains(QStringLiteral("No such file or directory")),
                 qPrintable(said));
    }

    void aPlanFileThatIsNotThere() {
        const PlanLoad load = loadPlanFile(QStringLiteral("/nonexistent/plan.yaml"));
        QVERIFY(load.refusal);
        QCOMPARE(load.refusal->fault, PlanFault::Unreadable);
        QCOMPARE(load.refusal->place.line, 0);
        const QString said = planRefusalText(*load.refusal, Language::English);
        QVERIFY2(said.startsWith(QStringLiteral("/nonexistent/plan.yaml: ")), qPrintable(said));
    }

    // The quantities are the monitor's row, in its order, with its units: the row's one table.
    void quantitiesAreTheMonitorsRow() {
        QStringList keys;
        // A default ReadingRow is enough here because only the field keys are read, not their
        // values.
        for (const RowField &f : rowFields(ReadingRow{}))
            keys << f.key;
        QStringList columns;
        for (const RowColumn &c : rowColumns())
            columns << c.key;
        QCOMPARE(columns, keys);
        QCOMPARE(keys.last(), QStringLiteral("reason"));
        // planQuantities is the row's keys without the first two and the last one ("reason"). With
        // n keys, mid(2, n − 3) keeps indexes 2 through n − 2.
        QCOMPARE(planQuantities(), keys.mid(2, keys.size() - 3));
        QCOMPARE(quantityUnit(QStringLiteral("ua1")), ReadingUnit::Volts);
        QCOMPARE(quantityUnit(QStringLiteral("start_delay")), ReadingUnit::Seconds);
        QCOMPARE(quantityUnit(QStringLiteral("corr_2c")), ReadingUnit::Volts);
        // Word quantities hold words (states, the version), not numbers; uclose2 is numeric.
        QVERIFY(isWordQuantity(QStringLiteral("switch1")));
        QVERIFY(isWordQuantity(QStringLiteral("version")));
        QVERIFY(!isWordQuantity(QStringLiteral("uclose2")));
    }

    // With limits 207 to 253 and a marginal of 5, the marginal bands are 207 to 212 and 248 to
    // 253, both ends included. So 212.0 is marginal and 212.5 passes, while 206.9 and 253.1 fail.
    void judgingAgainstLimits_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("outcome");
        const Outcome pass = Outcome::Pass, marginal = Outcome::Marginal, fail = Outcome::Fail;
        // limits 207 to 253, marginal within 5
        QTest::addRow("middle") << 230.0 << int(pass);
        QTest::addRow("at the minimum") << 207.0 << int(marginal);
        QTest::addRow("just below") << 206.9 << int(fail);
        QTest::addRow("at the maximum") << 253.0 << int(marginal);
        QTest::addRow("just above") << 253.1 << int(fail);
        QTest::addRow("5 inside the minimum") << 212.0 << int(marginal);
        QTest::addRow("beyond the band") << 212.5 << int(pass);
        QTest::addRow("5 inside the maximum") << 248.0 << int(marginal);
    }

    void judgingAgainstLimits() {
        QFETCH(double, value);
        QFETCH(int, outcome);
        // Every row is judged against the same limits; only the value varies.
        QCOMPARE(int(judge(Limits{207.0, 253.0, 5}, value)), outcome);
    }

    void oneBoundAndNoMargin() {
        // With a margin of 0 there is no marginal band, so the bound itself passes: 200 passes and
        // 199 fails.
        QCOMPARE(judge(Limits{200.0, std::nullopt, 0}, 200), Outcome::Pass);
        QCOMPARE(judge(Limits{200.0, std::nullopt, 0}, 199), Outcome::Fail);
        // With only a maximum of 10 and a margin of 2, 8 is inside the band and so marginal, while
        // −1000 passes because there is no lower bound.
        QCOMPARE(judge(Limits{std::nullopt, 10.0, 2}, 8), Outcome::Marginal);
        QCOMPARE(judge(Limits{std::nullopt, 10.0, 2}, -1000), Outcome::Pass);
        QCOMPARE(judge(Limits{30.0, 30.0, 0}, 30), Outcome::Pass);
    }

    void medianOfSamples() {
        QCOMPARE(median({}), std::optional<double>());
        // Values are sorted first: 229, 231, 240 gives 231. With an even count, the median is the
        // mean of the middle two: (229 + 231) / 2 = 230. An empty list gives no value.
        QCOMPARE(median({231, 229, 240}), std::optional<double>(231));
        QCOMPARE(median({231, 229, 240, 220}), std::optional<double>(230));
    }

    void worstOutcomeWins() {
        // The results order the outcomes Pass, Marginal, Fail, Error, from best to worst, and
        // worst returns the later one.
        QCOMPARE(worst(Outcome::Pass, Outcome::Marginal), Outcome::Marginal);
        QCOMPARE(worst(Outcome::Fail, Outcome::Marginal), Outcome::Fail);
        QCOMPARE(worst(Outcome::Fail, Outcome::Error), Outcome::Error);
    }
};

// QTEST_GUILESS_MAIN gives the test a QCoreApplication, so it needs no display.
QTEST_GUILESS_MAIN(TestPlanFile)
#include "test_plan_file.moc"
