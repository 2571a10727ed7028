#pragma once
// A verified write of every item with a factory value, as a bench on the line records it: the
// record the shared-store test and the records benchmark send to their PostgreSQL server.

#include "items.h"
#include "unit_record.h"

inline qmx::ControllerValues sampleValues(int shift) {
    qmx::ControllerValues v;
    for (const qmx::ItemInfo &info : qmx::itemTable())
        if (info.factory)
            v.items[info.item] =
                info.min + (*info.factory - info.min + shift) % (info.max - info.min + 1);
    return v;
}

// `shift` moves every value sent away from the factory's, within the item's range.
inline qmx::UnitRecord sampleWrite(const QString &serial, int shift) {
    using namespace qmx;
    UnitRecord r =
        newRecord(RecordKind::Write,
                  RecordOrigin::ofThisProcess(QStringLiteral("qmx920-cli"), QStringLiteral("1.3")));
    r.port = QStringLiteral("COM5");
    r.portLocation = QStringLiteral("/dev/ttyUSB0");
    r.serial = serial;
    r.result = RecordResult::Verified;
    r.before = sampleValues(0);
    r.sent = sampleValues(shift);
    r.readBack = r.sent;
    for (const auto &[item, value] : r.sent->items)
        r.items.push_back({item, ItemFate::Written, value});
    r.backupPath = QStringLiteral("/home/operator/.local/share/qmx920/backups/backup.json");
    return r;
}
