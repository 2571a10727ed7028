/*
 * Installs a Qt message handler that passes on to the previous handler only messages in qmx920.*
 * categories and fatal ones; every other message is dropped.
 */
#include "qt_messages.h"

#include <QByteArrayView>
#include <QtGlobal>

namespace qmx::cli {

namespace {

QtMessageHandler previousHandler = nullptr;

void ownMessagesOnly(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    const bool own = context.category && QByteArrayView(context.category).startsWith("qmx920.");
    if ((own || type == QtFatalMsg) && previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void keepQtWarningsOffTheStreams() {
    previousHandler = qInstallMessageHandler(ownMessagesOnly);
}

} // namespace qmx::cli
