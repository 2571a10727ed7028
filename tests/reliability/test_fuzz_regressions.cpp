// Inputs with which the fuzz targets found faults, kept as named cases.

#include "number_text.h"
#include "value_text.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace qmx;

class FuzzRegressionsTest : public QObject {
    Q_OBJECT
private slots:
    // fuzz_number_text, input "1e-400": a number too small for a double came back as infinity,
    // so a write of it was refused as out of range instead of sending 0. Typed values now go
    // through checkValue, which takes whole numbers only: none of these texts is ever sent.
    void numberOutsideTheDoubleRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addRow("1e-400") << QStringLiteral("1e-400") << 0.0;
        QTest::addRow("-1e-400") << QStringLiteral("-1e-400") << 0.0;
        QTest::addRow("blanks, long exponent, tail") << QStringLiteral("  0.5e-99999x") << 0.0;
        QTest::addRow("smallest subnormal stays") << QStringLiteral("4.9e-324") << 4.9e-324;
        QTest::addRow("1e400") << QStringLiteral("1e400") << inf;
        QTest::addRow("-1e400") << QStringLiteral("-1e400") << -inf;
    }

    void numberOutsideTheDoubleRange() {
        QFETCH(QString, text);
        QFETCH(double, number);
        const double v = leadingNumber(text);
        QVERIFY2(v == number, qPrintable(QString::number(v)));
        QCOMPARE(checkValue(text, 0, MaxWireValue).problem, ValueProblem::NotWholeNumber);
    }
};

QTEST_GUILESS_MAIN(FuzzRegressionsTest)
#include "test_fuzz_regressions.moc"
