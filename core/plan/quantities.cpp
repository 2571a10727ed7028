#include "quantities.h"

namespace qmx {

QStringList planQuantities() {
    QStringList out;
    for (const RowColumn &c : rowColumns())
        if (c.key != u"time" && c.key != u"port")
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
