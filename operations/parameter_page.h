#pragma once
// The parameter page's controls are the store of the controller's parameters: this class reads
// and sets them, keeps each display equal to its scroll bar, and applies the preset sets.

#include "parameter_set.h"
#include "write_plan.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <set>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QWidget;

namespace qmx {

// The controls the page works on, found once when the window is built.
struct ParameterControls {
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

    // The page as a write sends it: the displays, not the scroll positions.
    WritePageValues writeValues() const;

    // Items 1 and 3 (priority, generator-start contact) are never shown: they count as the
    // controller's only once read from it on the port open now. The ones not read so far; a write
    // sends the controller's own values for them.
    std::set<std::uint8_t> hiddenItemsNotRead() const;
    void markHiddenItemRead(std::uint8_t item);
    // A port change, the start-up, a file or backup load: the page's items 1 and 3 are not the
    // controller's.
    void forgetHiddenItems() { m_hiddenRead.clear(); }

    void applyFactoryDefaults();
    void applyMinimumSet();
    void applyMaximumSet();

    QScrollBar *scrollBar(ScrollParam p) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPosition(ScrollParam p, int value);
    void applySet(int ScrollParamInfo::*value);
    void toggleMissPhase();
    void markTypedValue(QLineEdit *box);

    ParameterControls m_c;
    std::set<std::uint8_t> m_hiddenRead; // of items 1 and 3, those read from the controller
    QColor m_typedColour;                // the display's own text colour, for an acceptable value
};

} // namespace qmx
