#pragma once
// What the plan tests share: a plan read from YAML text, with its .Qcf files given by the test
// (golden.Qcf beside the plan and one folder up, bad.Qcf of another kind, nothing else).

#include "config_file.h"
#include "plan_file.h"
#include "plan_words.h"

#include <QTest>

namespace plan_rig {

inline constexpr char Golden[] =
    "QMX9200000002200022000220002200022000220000050000500060002640017200001000010000000000";
inline constexpr char PlanPath[] = "/line/plans/eol.yaml";

inline qmx::ConfigFileLoad readConfig(const QString &path) {
    qmx::ConfigFileLoad out;
    if (path == u"/line/plans/golden.Qcf" || path == u"/line/golden.Qcf") {
        out.bytes = Golden;
    } else if (path == u"/line/plans/bad.Qcf") {
        out.bytes = "not a configuration file";
    } else {
        out.problem = qmx::FileProblem::system(QStringLiteral("No such file or directory"));
        return out;
    }
    qmx::ConfigLoad parsed = qmx::parseConfigText(QString::fromLatin1(out.bytes));
    out.values = parsed.values;
    out.refusal = parsed.refusal;
    return out;
}

inline qmx::PlanLoad parse(const QByteArray &yaml) {
    return qmx::parsePlan(yaml, QString::fromLatin1(PlanPath), readConfig);
}

// A plan the test means to be valid; a refusal fails the test with its words.
inline qmx::Plan validPlan(const QByteArray &yaml) {
    const qmx::PlanLoad load = parse(yaml);
    if (load.refusal)
        qFatal("plan refused: %s",
               qPrintable(qmx::planRefusalText(*load.refusal, qmx::Language::English)));
    return *load.plan;
}

} // namespace plan_rig
