#include "quantities.h"

namespace qmx {

QStringList planQuantities() {
    QStringList out;
    // The time, the port and why a row is empty say how it was taken, not what the unit showed.
    for (const RowColumn &c : rowColumns())
        if (c.key != u"time" && c.key != u"port" && c.key != u"reason")
            out << c.key;
    return out;
}

bool isWordQuantity(const QString &quantity) {
    return planQuantities().contains(quantity) && quantityUnit(quantity) == ReadingUnit::None;
}

ReadingUnit quantityUnit(const QString &quantity) {
    for (const RowColumn &c : rowColumns())
        if (c.key == quantity)
            return c.unit;
    return ReadingUnit::None;
}

} // namespace qmx
