#include "store_words.h"

#include "common_texts.h"

#include <QDir>

namespace qmx {

namespace {
QString faultText(const StoreProblem &p, Language l) {
    const QString where = QDir::toNativeSeparators(p.detail);
    switch (p.fault) {
    case StoreFault::NoDriver:
        return text(CommonText::StoreNoDriver, l).arg(p.detail);
    case StoreFault::CannotOpen:
        return text(CommonText::StoreCannotOpen, l).arg(where);
    case StoreFault::Damaged:
        return text(CommonText::StoreDamaged, l).arg(where);
    case StoreFault::Locked:
        return text(CommonText::StoreLocked, l);
    case StoreFault::NewerSchema:
        return text(CommonText::StoreNewerSchema, l).arg(p.schemaVersion);
    case StoreFault::DiskFull:
        return text(CommonText::StoreDiskFull, l);
    case StoreFault::Unreachable:
        return text(CommonText::StoreUnreachable, l).arg(p.detail);
    case StoreFault::LoginRefused:
        return text(CommonText::StoreLoginRefused, l);
    case StoreFault::NoDatabase:
        return text(CommonText::StoreNoDatabase, l).arg(p.detail);
    case StoreFault::BadSettings:
        return p.line > 0 ? text(CommonText::StoreBadSettings, l).arg(where).arg(p.line)
                          : text(CommonText::StoreBadSettingsFile, l).arg(where);
    case StoreFault::QueryFailed:
        break;
    }
    return text(CommonText::StoreQueryFailed, l);
}
} // namespace

QString storeProblemText(const StoreProblem &p, Language l) {
    const QString what = faultText(p, l);
    const QString reason = p.reason.trimmed();
    return reason.isEmpty() ? what : text(CommonText::StoreProblemWithReason, l).arg(what, reason);
}

} // namespace qmx
