#pragma once
// The parameter page's controls are the store of the controller's parameters: this class reads
// and sets them by name, keeps each display equal to its scroll bar, and applies the preset sets.

#include "parameter_set.h"

#include <QColor>
#include <QObject>
#include <QString>

class QWidget;
class QScrollBar;
class QComboBox;
class QCheckBox;
class QRadioButton;
class QLineEdit;

namespace qmx {

class ParameterPage : public QObject {
    Q_OBJECT
public:
    // `root` is the main window: the test-page delays are set by the defaults too. Controls are
    // found by objectName.
    explicit ParameterPage(QWidget *root, QObject *parent = nullptr);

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

    void Set_Default_Para();
    void applyMinimumSet();
    void applyMaximumSet();

    QScrollBar *scrollBar(ScrollParam p) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <class T> T *control(const char *name) const;
    void showPosition(ScrollParam p, int value);
    void applySet(int ScrollParamInfo::*value);
    void Label81_Click();
    void markTypedValue(QLineEdit *box);

    QWidget *m_root;
    QColor m_typedColour; // the display's own text colour, for an acceptable value
};

} // namespace qmx
