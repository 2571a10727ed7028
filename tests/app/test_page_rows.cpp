// The parameter page made from a copy of the item table with other ranges and units: its bars,
// captions and displays follow the copy, not the table the program runs on.

#include "captions.h"
#include "items.h"
#include "layout.h"
#include "main_layout.h"
#include "operation_views.h"
#include "parameter_page.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using qmx::ItemInfo;
using qmx::ScrollParam;

Q_DECLARE_METATYPE(ScrollParam)
Q_DECLARE_METATYPE(qmx::Unit)

namespace {

std::vector<ItemInfo> tableCopy() {
    const auto real = qmx::itemTable();
    return {real.begin(), real.end()};
}

ItemInfo &rowOf(std::vector<ItemInfo> &items, std::uint8_t item) {
    return *std::find_if(items.begin(), items.end(),
                         [item](const ItemInfo &r) { return r.item == item; });
}

// The main window's controls and the parameter page on them, bound to `items`, with the captions
// in English as the window shows them.
struct PageFromTable {
    QWidget root;
    qmx::ui::Controls made;
    std::unique_ptr<qmx::ParameterPage> page;

    explicit PageFromTable(std::span<const ItemInfo> items) {
        qmx::ui::build(&root, qmx::ui::mainWindowBackground(), made);
        qmx::ui::build(&root, qmx::ui::mainWindowControls(), made);
        page = std::make_unique<qmx::ParameterPage>(qmx::operationViews(made, items).parameters);
        for (const qmx::ui::Caption &c : qmx::ui::mainCaptions(items))
            if (QObject *o = made.value(c.name))
                qmx::ui::setCaption(o, c.en);
    }
    QString caption(const QString &name) const { return qmx::ui::caption(made.value(name)); }
};

} // namespace

class TestPageRows : public QObject {
    Q_OBJECT
private slots:
    void thePageFollowsItsTable_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<ScrollParam>("param");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<qmx::Unit>("unit");
        QTest::addColumn<QString>("unitCaption");
        // Over-close delay: 0 to 50 tenths in the real table.
        QTest::addRow("over-close to 60 tenths") << 18 << ScrollParam::OverClose << "HScroll3" << 0
                                                 << 60 << qmx::Unit::TenthSeconds << "0.1s";
        QTest::addRow("over-close in seconds")
            << 18 << ScrollParam::OverClose << "HScroll3" << 1 << 9 << qmx::Unit::Seconds << "s";
        // Upper voltage limit: 50 to 300 V in the real table.
        QTest::addRow("over voltage 80 to 250 V")
            << 9 << ScrollParam::OverVolt << "HScroll8" << 80 << 250 << qmx::Unit::Volts << "V";
        // Switch delay: 1 to 20 s in the real table.
        QTest::addRow("switch delay in tenths") << 17 << ScrollParam::SwitchDelay << "HScroll1" << 2
                                                << 40 << qmx::Unit::TenthSeconds << "0.1s";
    }
    void thePageFollowsItsTable() {
        QFETCH(int, item);
        QFETCH(ScrollParam, param);
        QFETCH(QString, bar);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(qmx::Unit, unit);
        QFETCH(QString, unitCaption);
        std::vector<ItemInfo> items = tableCopy();
        ItemInfo &row = rowOf(items, std::uint8_t(item));
        row.min = min;
        row.max = max;
        row.unit = unit;
        row.factory = min;
        PageFromTable copy(items);

        auto *scrollBar = qobject_cast<QScrollBar *>(copy.made.value(bar));
        QVERIFY(scrollBar);
        QCOMPARE(scrollBar->minimum(), min);
        QCOMPARE(scrollBar->maximum(), max);
        QCOMPARE(copy.caption(QStringLiteral("min_") + bar), QString::number(min));
        QCOMPARE(copy.caption(QStringLiteral("max_") + bar), QString::number(max));
        QCOMPARE(copy.caption(QStringLiteral("unit_") + bar), unitCaption);

        // The page takes the copy's ends and refuses past them; the display shows the position.
        QVERIFY(copy.page->setPosition(param, max));
        QCOMPARE(copy.page->display(param), QString::number(max));
        QVERIFY(!copy.page->setPosition(param, max + 1));
        QVERIFY(!copy.page->setPosition(param, min - 1));
        QCOMPARE(copy.page->position(param), max);
        copy.page->applyMinimumSet();
        QCOMPARE(copy.page->display(param), QString::number(min));
        copy.page->applyMaximumSet();
        QCOMPARE(copy.page->display(param), QString::number(max));
        QCOMPARE(copy.page->position(param), max);

        // The real table is left as it was, and a page made from it keeps the real range.
        const ItemInfo &real = qmx::itemInfo(std::uint8_t(item));
        QVERIFY(real.min != min || real.max != max);
        PageFromTable shipped(qmx::itemTable());
        QCOMPARE(qobject_cast<QScrollBar *>(shipped.made.value(bar))->maximum(), real.max);
        QCOMPARE(shipped.caption(QStringLiteral("max_") + bar), QString::number(real.max));
    }

    // A page row whose item the table does not show as a bar of that row, or a bar item without
    // a page row, is a fault of the tables, found when the page is made rather than as a bar
    // bound to the wrong item or to none.
    void aRowWithoutItsItemIsRefused_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("pageRow");
        QTest::addColumn<qmx::Control>("control");
        QTest::addRow("another row") << 18 << 6 << qmx::Control::ScrollBar;
        QTest::addRow("not a bar") << 9 << 5 << qmx::Control::Hidden;
        QTest::addRow("a bar without a page row") << 19 << 7 << qmx::Control::ScrollBar;
    }
    void aRowWithoutItsItemIsRefused() {
        QFETCH(int, item);
        QFETCH(int, pageRow);
        QFETCH(qmx::Control, control);
        std::vector<ItemInfo> items = tableCopy();
        ItemInfo &row = rowOf(items, std::uint8_t(item));
        row.pageRow = pageRow;
        row.control = control;
        QWidget root;
        qmx::ui::Controls made;
        qmx::ui::build(&root, qmx::ui::mainWindowBackground(), made);
        qmx::ui::build(&root, qmx::ui::mainWindowControls(), made);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, qmx::operationViews(made, items));
    }
};

QTEST_MAIN(TestPageRows)
#include "test_page_rows.moc"
