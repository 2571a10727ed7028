/*
 * Installs Qt's Chinese translations application-wide for any Lang_Flag other than 1, owned by
 * parent; flag 1 (English) or a failed load installs nothing and returns nullptr.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace qmx {

QTranslator *installQtTranslations(std::uint8_t Lang_Flag, QObject *parent) {
    if (Lang_Flag == 1)
        return nullptr;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(parent);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), dir)) {
        std::fprintf(stderr,
                     "qmx920: Qt's Chinese texts (qtbase_zh_CN.qm) are not in %s; standard "
                     "buttons and file dialogs stay in English (Debian: qt6-translations-l10n).\n",
                     qPrintable(dir));
        // Freed here because a translator that failed to load is never installed.
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

} // namespace qmx
