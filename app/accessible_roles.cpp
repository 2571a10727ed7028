#include "accessible_roles.h"

#include "widgets.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLabel>

namespace qmx::ui {

namespace {

constexpr char DecorativeKey[] = "qmxDecorative";
constexpr char QuantityKey[] = "qmxQuantity";
constexpr char UnitKey[] = "qmxUnit";

// A non-editable list: its name is what names it (its caption), its value the entry shown.
class NamedList : public QAccessibleWidget {
public:
    explicit NamedList(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value ||
            (t == QAccessible::Name && box()->accessibleName().isEmpty()))
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &action) override {
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
    }
};

// A lamp: a read-only check box, checked while lit; its description says lit or unlit and what
// it means. Qt's own indicator role reaches AT-SPI screen readers as "unknown", without its state;
// a check box they announce with it.
class LampIndicator : public QAccessibleWidget {
public:
    explicit LampIndicator(Lamp *lamp) : QAccessibleWidget(lamp, QAccessible::CheckBox) {}
    Lamp *lamp() const { return static_cast<Lamp *>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description && !lamp()->litDescription().isEmpty())
            return lamp()->isLit() ? lamp()->litDescription() : lamp()->unlitDescription();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = lamp()->isLit();
        s.readOnly = true;
        return s;
    }
};

// A plain widget, which may be a window of its own (a tool's, the start window): as a window, a
// frame named by its title, where Qt gives every plain widget the role that screen readers call
// "filler". Asked each time, since a widget made without a parent becomes a child later.
class PlainWidget : public QAccessibleWidget {
public:
    explicit PlainWidget(QWidget *w) : QAccessibleWidget(w) {}
    bool asWindow() const { return widget()->windowType() == Qt::Window; }
    QAccessible::Role role() const override {
        return asWindow() ? QAccessible::Window : QAccessibleWidget::role();
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && asWindow() && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }
};

// A display heard with its quantity and unit around the number it shows.
class QuantityDisplay : public QAccessibleWidget {
public:
    explicit QuantityDisplay(QLabel *l) : QAccessibleWidget(l, QAccessible::StaticText) {}
    QLabel *label() const { return static_cast<QLabel *>(widget()); }

    QString text(QAccessible::Text t) const override {
        const QString number = label()->text();
        if (t == QAccessible::Value)
            return number;
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const QString quantity = label()->property(QuantityKey).toString();
        const QString unit = label()->property(UnitKey).toString();
        return unit.isEmpty() ? QStringLiteral("%1 %2").arg(quantity, number)
                              : QStringLiteral("%1 %2 %3").arg(quantity, number, unit);
    }
};

// A drawing without information: reported as not shown, so that screen readers pass over it.
class Decoration : public QAccessibleWidget {
public:
    explicit Decoration(QWidget *w) : QAccessibleWidget(w, QAccessible::Graphic) {}
    QAccessible::State state() const override {
        QAccessible::State s;
        s.invisible = true;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

QAccessibleInterface *interfaceFor(const QString &className, QObject *object) {
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    // Asked once per class up the object's inheritance; answer at the most derived only.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (isDecorative(w))
        return new Decoration(w);
    if (auto *lamp = qobject_cast<Lamp *>(w))
        return new LampIndicator(lamp);
    if (auto *box = qobject_cast<QComboBox *>(w); box && !box->isEditable())
        return new NamedList(box);
    if (auto *label = qobject_cast<QLabel *>(w); label && label->property(QuantityKey).isValid())
        return new QuantityDisplay(label);
    // A plain widget, or one of this program's made straight from QWidget (Qt's own widgets have
    // interfaces of their own).
    if (const QMetaObject *m = object->metaObject();
        m == &QWidget::staticMetaObject || (m->superClass() == &QWidget::staticMetaObject &&
                                            QByteArrayView(m->className()).startsWith("qmx::")))
        return new PlainWidget(w);
    return nullptr;
}

} // namespace

void installAccessibleRoles() {
    static bool installed = false;
    if (!std::exchange(installed, true))
        QAccessible::installFactory(&interfaceFor);
}

void markDecorative(QWidget *w) {
    w->setProperty(DecorativeKey, true);
}

bool isDecorative(const QWidget *w) {
    return qobject_cast<const LineShape *>(w) || w->property(DecorativeKey).toBool();
}

void setQuantity(QLabel *display, const QString &quantity, const QString &unit) {
    display->setProperty(QuantityKey, quantity);
    display->setProperty(UnitKey, unit);
    QAccessibleEvent changed(display, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

} // namespace qmx::ui
