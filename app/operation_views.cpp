/*
 * Builds each operation's typed controls by looking up, by object name, the widgets a layout made.
 * Every lookup throws std::logic_error on a missing or wrongly typed control, so a layout that
 * does not match fails while the views are built. Several views hold the same pointers: the test
 * page's correction boxes, delay boxes and RXD lamp are found once and copied into other views.
 * Write_Command, Read_Command, Write_Label and Write_Result_Label are looked up more than once,
 * and each lookup returns the same widget.
 */
#include "operation_views.h"

#include "page_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qmx {

namespace {
// qobject_cast gives null both when no control has the name and when it is not a T, so either case
// throws with the name. T defaults to QWidget for lamps and captions, where any widget will do.
template <class T = QWidget> T *find(const ui::Controls &made, std::string_view name) {
    const QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
    T *w = qobject_cast<T *>(made.value(n));
    if (!w)
        throw std::logic_error("the layout has no control " + std::string(name));
    return w;
}

// out[i] is the control named by names[i], so callers may pair arrays by index; the first name
// that fails throws.
template <class T, std::size_t N>
std::array<T *, N> findAll(const ui::Controls &made, const std::array<std::string_view, N> &names) {
    std::array<T *, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = find<T>(made, names[i]);
    return out;
}

using Names4 = std::array<std::string_view, 4>;
using Names3 = std::array<std::string_view, 3>;
using Names6 = std::array<std::string_view, 6>;
// In the same phase order as the write_correct buttons below, so boxes[i] and buttons[i] are the
// same phase, e.g. index 3 is volt2a_corr with write_correct_2A.
constexpr Names6 correctionBoxes{"volt1a_corr", "volt1b_corr", "volt1c_corr",
                                 "volt2a_corr", "volt2b_corr", "volt2c_corr"};
constexpr Names3 testPageDelays{"Normal1_Delay", "Normal2_Delay", "Start_Delay"};
} // namespace

OperationViews operationViews(const ui::Controls &made, std::span<const ItemInfo> items) {
    OperationViews v;

    TestPageControls &t = v.testPage;
    t.source1 = findAll<QLabel>(
        made, Names4{"Us1_Label(0)", "Us1_Label(1)", "Us1_Label(2)", "Ut1_Label(1)"});
    t.source2 = findAll<QLabel>(
        made, Names4{"Us2_Label(0)", "Us2_Label(1)", "Us2_Label(2)", "Ut2_Label(1)"});
    t.delays = findAll<QLineEdit>(made, testPageDelays);
    t.corrections = findAll<QLineEdit>(made, correctionBoxes);
    t.version = find<QLabel>(made, "Label73");
    t.txd = find(made, "TXD_Lamp");
    t.rxd = find(made, "RXD_Lamp");
    t.statusLamps = findAll<QWidget>(made, statusLampNames);

    CorrectionControls &c = v.corrections;
    c.boxes = t.corrections;
    c.buttons = findAll<QPushButton>(made, Names6{"write_correct_1A", "write_correct_1B",
                                                  "write_correct_1C", "write_correct_2A",
                                                  "write_correct_2B", "write_correct_2C"});
    c.writeAll = find<QPushButton>(made, "write_correct");
    c.bar = find<QProgressBar>(made, "ProgressBar2");
    c.writeLabel = find(made, "Write_Label");
    c.result = find<QLabel>(made, "Correction_Result_Label");

    v.commands.buttons = findAll<QPushButton>(
        made, Names4{"Shut_Button(0)", "Shut_Button(1)", "auto_manu(0)", "auto_manu(1)"});
    v.commands.automaticLamp = find(made, "Shape7");
    v.commands.manualLamp = find(made, "Shape8");

    ParameterControls &p = v.parameters;
    // Each page row's bar and display, at the item's row of the page, which the page's ScrollParam
    // names.
    p.items = items;
    // Two checks follow. The counts make the page rows and the items' scroll bars equal in number.
    // The loop makes each row's item a scroll bar whose pageRow is that row.
    const std::span<const ui::PageRow> rows = ui::pageRows();
    const auto bars = std::count_if(items.begin(), items.end(), [](const ItemInfo &r) {
        return r.control == Control::ScrollBar;
    });
    // Counting alone cannot catch an item set on the wrong row; the loop below does.
    if (rows.size() != ScrollParamCount || std::size_t(bars) != ScrollParamCount)
        throw std::logic_error("the page has a row for each scroll-bar item");
    // Row 0 names item 6, so the first item numbered 6 must be a scroll bar with pageRow 0, or
    // this throws naming row 0 and item 6. With duplicate item numbers, only the first is checked.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const ItemInfo &r) { return r.item == rows[i].item; });
        if (item == items.end() || item->control != Control::ScrollBar || item->pageRow != int(i))
            throw std::logic_error("the item table has no scroll row " + std::to_string(i) +
                                   " for item " + std::to_string(rows[i].item));
        // Indexed by page row, so scrollBars[i] and displays[i] belong to rows[i], top to bottom.
        p.scrollBars[i] = find<QScrollBar>(made, rows[i].bar);
        p.displays[i] = find(made, rows[i].display);
    }
    p.acSystem = find<QComboBox>(made, "AC_Combo");
    p.missPhase = find<QCheckBox>(made, "Check1");
    p.missPhaseCaption = find(made, "Label81");
    p.priority = findAll<QRadioButton>(made, Names3{"Option1", "Option2", "Option3"});
    p.genOpen = find<QRadioButton>(made, "Option4");
    p.genClosed = find<QRadioButton>(made, "Option5");
    // The same delay boxes as the test page's, not separate controls.
    p.testPageDelays = t.delays;
    p.restore = find<QPushButton>(made, "Restore_Command");
    p.minimum = find<QPushButton>(made, "Min_Command");
    p.maximum = find<QPushButton>(made, "Max_Command");

    v.parameterRead.read = find<QPushButton>(made, "Read_Command");
    v.parameterRead.write = find<QPushButton>(made, "Write_Command");
    v.parameterRead.rxdLamp = t.rxd;
    v.parameterRead.writeNote = find<QLabel>(made, "Write_Result_Label");

    // Write_Command and Read_Command here are the widgets already held by parameterRead.
    v.parameterWrite.buttons = findAll<QPushButton>(
        made, std::array<std::string_view, 5>{"Write_Command", "Read_Command", "Restore_Command",
                                              "Min_Command", "Max_Command"});
    v.parameterWrite.bar = find<QProgressBar>(made, "ProgressBar1");
    // The widget found at 140 as a plain QWidget, now required to be a QLabel.
    v.parameterWrite.label = find<QLabel>(made, "Write_Label");
    v.parameterWrite.result = find<QLabel>(made, "Write_Result_Label");

    // The config view shares the test page's correction boxes with the corrections view.
    v.config.corrections = t.corrections;
    v.config.save = find<QPushButton>(made, "Save_Protect_Command");
    v.config.load = find<QPushButton>(made, "Load_Protect_Command");
    return v;
}

} // namespace qmx
