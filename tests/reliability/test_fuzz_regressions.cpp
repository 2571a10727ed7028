// Inputs with which the fuzz targets found faults, kept as named cases.

#include "value_text.h"

#include <QTest>

using namespace qmx;

class FuzzRegressionsTest : public QObject {
    Q_OBJECT
private slots:
    // The number fuzz target once found texts whose number lies outside the range of a double
    // ("1e-400" came back as infinity and was refused as out of range instead of sending 0).
    // Typed values now go through checkValue, which takes whole numbers in digits only: none of
    // these texts is ever sent, whatever number it spells.
    void numberOutsideTheDoubleRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addRow("1e-400") << QStringLiteral("1e-400");
        QTest::addRow("-1e-400") << QStringLiteral("-1e-400");
        QTest::addRow("blanks, long exponent, tail") << QStringLiteral("  0.5e-99999x");
        QTest::addRow("smallest subnormal") << QStringLiteral("4.9e-324");
        QTest::addRow("1e400") << QStringLiteral("1e400");
        QTest::addRow("-1e400") << QStringLiteral("-1e400");
    }

    void numberOutsideTheDoubleRange() {
        QFETCH(QString, text);
        QCOMPARE(checkValue(text, 0, MaxWireValue).problem, ValueProblem::NotWholeNumber);
    }
};

QTEST_GUILESS_MAIN(FuzzRegressionsTest)
#include "test_fuzz_regressions.moc"
