// Inputs with which the fuzz targets found faults, kept as named cases.

#include "number_text.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace qmx;

class FuzzRegressionsTest : public QObject {
    Q_OBJECT
private slots:
    // fuzz_number_text, input "1e-400": a number too small for a double came back as infinity,
    // so a write of it was refused as out of range instead of sending 0.
    void numberOutsideTheDoubleRange_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<std::optional<quint16>>("sent");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addRow("1e-400") << QStringLiteral("1e-400") << 0.0 << std::optional<quint16>(0);
        QTest::addRow("-1e-400") << QStringLiteral("-1e-400") << 0.0 << std::optional<quint16>(0);
        QTest::addRow("blanks, long exponent, tail")
            << QStringLiteral("  0.5e-99999x") << 0.0 << std::optional<quint16>(0);
        QTest::addRow("smallest subnormal stays")
            << QStringLiteral("4.9e-324") << 4.9e-324 << std::optional<quint16>(0);
        QTest::addRow("1e400") << QStringLiteral("1e400") << inf << std::optional<quint16>();
        QTest::addRow("-1e400") << QStringLiteral("-1e400") << -inf << std::optional<quint16>();
    }

    void numberOutsideTheDoubleRange() {
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(std::optional<quint16>, sent);
        const double v = leadingNumber(text);
        QVERIFY2(v == number, qPrintable(QString::number(v)));
        QVERIFY(frameValue(text) == sent);
    }
};

QTEST_GUILESS_MAIN(FuzzRegressionsTest)
#include "test_fuzz_regressions.moc"
