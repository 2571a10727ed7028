/*
 * Pairs each control of the main and start windows with the label whose visible text names it, and
 * applies those pairs by looking both up by object name under a root widget. The main window's
 * list is built on the first call from the parameter rows, followed by the fixed table. The start
 * window's table is returned as it stands.
 */
#include "accessible_names.h"

#include "layout.h"
#include "page_rows.h"

#include <QComboBox>
#include <QLabel>

#include <array>
#include <vector>

namespace qmx::ui {

namespace {

// clang-format off
constexpr auto mainWindow = std::to_array<NamedBy>({
    {"AC_Combo", "Label65"}, {"Check1", "Label81"}, {"Com_Combo", "Label28"},
    {"Option4", "Label33"}, {"Option5", "Label41"},
    {"Option1", "Label25"}, {"Option2", "Label26"}, {"Option3", "Label27"},
    // Test page.
    {"Normal1_Delay", "Label55"}, {"Normal2_Delay", "Label56"}, {"Start_Delay", "Label57"},
    {"volt1a_corr", "Label42"}, {"volt1b_corr", "Label46"}, {"volt1c_corr", "Label47"},
    {"volt2a_corr", "Label49"}, {"volt2b_corr", "Label50"}, {"volt2c_corr", "Label54"},
    // Lamps.
    {"TXD_Lamp", "Label5(0)"}, {"RXD_Lamp", "Label5(1)"},
    {"Shape5", "ATS_Left_Label"}, {"Shape6", "Label8"}, {"Shape7", "Label9"},
    {"Shape8", "Label10"}, {"Shape2", "Label23"}, {"Shape3", "Label2(0)"},
    {"Load1(0)", "Status_Label(0)"}, {"Load2(1)", "Status_Label(1)"},
    {"Shape13", "Label11"}, {"Shape14", "Label12"}, {"Shape1", "Label79"},
    {"Shape20", "Label18"}, {"Shape21", "Label19"}, {"Shape4", "Label80"},
    {"Shape19", "Label7"},
});
// clang-format on

constexpr auto startWindow = std::to_array<NamedBy>({
    {"Option1", "Label1"},
    {"Option2", "Label2"},
    {"txtPassword", "Label3"},
});

} // namespace

// The list is built on the first call and kept for the rest of the program. Each page row adds two
// pairs, so its size is twice the row count plus the fixed table's entries.
std::span<const NamedBy> mainWindowNames() {
    static const std::vector<NamedBy> all = [] {
        std::vector<NamedBy> out;
        // A parameter row's bar and display both carry the row's name.
        for (const PageRow &row : pageRows()) {
            out.push_back({row.bar, row.nameLabel});
            out.push_back({row.display, row.nameLabel});
        }
        out.insert(out.end(), mainWindow.begin(), mainWindow.end());
        return out;
    }();
    return all;
}
std::span<const NamedBy> startWindowNames() {
    return startWindow;
}

void nameByCaptions(QWidget *root, std::span<const NamedBy> names) {
    for (const NamedBy &n : names) {
        // Both lookups search every descendant of root by object name. If a control or caption is
        // missing, the assert fires in debug builds; otherwise that pair is skipped.
        QWidget *w = root->findChild<QWidget *>(QString::fromUtf8(n.control));
        const QObject *label = root->findChild<QObject *>(QString::fromUtf8(n.caption));
        Q_ASSERT_X(w && label, "accessible names", n.control);
        if (!w || !label)
            continue;
        // The caption's text is read at this call, so calling again after a language change picks
        // up the new words.
        w->setAccessibleName(caption(label).trimmed());
        // Qt names a list by its entry on Linux and leaves its caption to the label relation.
        if (auto *l = qobject_cast<QLabel *>(const_cast<QObject *>(label));
            l && qobject_cast<QComboBox *>(w))
            l->setBuddy(w);
    }
}

} // namespace qmx::ui
