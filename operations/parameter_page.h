#pragma once
// The parameter page's controls are the store of the controller's parameters: this class reads
// and sets them, keeps each display equal to its scroll bar, and applies the preset sets.

#include "controller_values.h"
#include "write_plan.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <optional>
#include <span>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QWidget;

namespace qmx {

// The page's scroll-bar rows, top to bottom. Each is bound to the item whose table row has that
// page row; the facts (range, step, factory value) are the item's.
enum class ScrollParam {
    Abnormal1,   // HScroll4, ABNormalⅠ_Delay
    Abnormal2,   // HScroll2, ABNormalⅡ_Delay (a text box)
    StopDelay,   // HScroll7, Stop_Delay
    SwitchDelay, // HScroll1, Label68
    OverClose,   // HScroll3, Label77
    OverVolt,    // HScroll8, Over_Volt
    BelowVolt    // HScroll9, Below_Volt
};
constexpr std::size_t ScrollParamCount = 7;

// The item a scroll row is bound to.
const ItemInfo &info(ScrollParam p);
// The scroll row of an item, if it has one.
std::optional<ScrollParam> scrollParamOf(std::uint8_t item);

// A box's text (a display, a correction box) as the item's value: the write's own check, and the
// refusal naming the item and the text as it stands.
TakenValue takeShown(std::uint8_t item, const QString &shown);

// A caption or a box's text as a configuration file's field: a whole number of at most five
// digits, blanks around it ignored. A file keeps what a box shows even where a write would refuse.
std::optional<int> fileFieldNumber(const QString &shown);

// Where values put into the page come from. The controller's numbers (a read, a backup, a record
// of a write) turn the miss-phase box on at any count above 0; a file holds the box's own three
// states.
enum class ValuesFrom { Read, File, Backup, Record };

// The controls the page works on, found once when the window is built.
struct ParameterControls {
    std::span<const ItemInfo> items = itemTable(); // the rows the bars take their facts from
    std::array<QScrollBar *, ScrollParamCount> scrollBars{}; // in ScrollParam order
    // The displays: labels, but for the text box of ABNormalⅡ_Delay.
    std::array<QWidget *, ScrollParamCount> displays{};
    QComboBox *acSystem = nullptr;               // AC_Combo
    QCheckBox *missPhase = nullptr;              // Check1
    QWidget *missPhaseCaption = nullptr;         // Label81, a click toggles Check1
    std::array<QRadioButton *, 3> priority{};    // Option1 (source I), Option2, Option3 (no main)
    QRadioButton *genOpen = nullptr;             // Option4
    QRadioButton *genClosed = nullptr;           // Option5
    std::array<QLineEdit *, 3> testPageDelays{}; // Normal1_Delay, Normal2_Delay, Start_Delay
    QAbstractButton *restore = nullptr;          // Restore_Command
    QAbstractButton *minimum = nullptr;          // Min_Command
    QAbstractButton *maximum = nullptr;          // Max_Command
};

class ParameterPage : public QObject {
    Q_OBJECT
public:
    explicit ParameterPage(const ParameterControls &controls, QObject *parent = nullptr);

    int position(ScrollParam p) const;
    // Refuses (returns false, changes nothing) a value outside the scroll bar's range; a change of
    // position sets the display through the change rule.
    bool setPosition(ScrollParam p, int value);
    QString display(ScrollParam p) const;
    void setDisplay(ScrollParam p, const QString &text);

    int acIndex() const;
    bool setAcIndex(int index); // refuses anything but 0 and 1
    int check1() const;         // 0 unchecked, 1 checked, 2 grey
    void setCheck1(int state);
    Priority priority() const;
    void setPriority(Priority p);
    GenContact genContact() const;
    void setGenContact(GenContact g);

    // The page's edge. An item's value as a write sends it now: the display's text (not the
    // scroll position), checked, or the refusal naming the item and the text.
    TakenValue take(std::uint8_t item) const;
    // Puts a read's, a file's, a backup's or a record's values into the page: every scroll row to
    // its value and its display with it (a text typed into ABNormalⅡ_Delay goes too), the AC
    // system, the miss-phase box and, when the record holds codes the page has, the hidden items.
    // The caller has checked the values; an item the record does not hold stays as it is.
    void applyValues(const ControllerValues &v, ValuesFrom from);

    void applyFactoryDefaults();
    void applyMinimumSet();
    void applyMaximumSet();

    QScrollBar *scrollBar(ScrollParam p) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The item a scroll row is bound to, in the page's item table.
    const ItemInfo &row(ScrollParam p) const;
    void showPosition(ScrollParam p, int value);
    void applySet(bool maximum);
    void toggleMissPhase();
    void markTypedValue(QLineEdit *box);

    ParameterControls m_c;
    QColor m_typedColour; // the display's own text colour, for an acceptable value
};

} // namespace qmx
