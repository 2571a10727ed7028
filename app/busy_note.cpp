/*
 * Makes one progress dialog per start–stop span, only on the first start, and shows it only when
 * the single-shot timer fires. Work that ends within ShowAfterMs therefore never shows a dialog; a
 * later start just renames it, and stop hides it and schedules its deletion.
 */
#include "busy_note.h"

#include <QProgressDialog>

namespace qmx {

BusyNote::BusyNote(QWidget &window) : QObject(&window), m_window(window) {
    m_showTimer.setSingleShot(true);
    m_showTimer.setInterval(ShowAfterMs);
    connect(&m_showTimer, &QTimer::timeout, this, [this] {
        if (m_dialog)
            m_dialog->show();
    });
}

BusyNote::~BusyNote() {
    stop();
}

void BusyNote::start(const QString &what) {
    if (!m_dialog) {
        m_dialog = new QProgressDialog(&m_window);
        m_dialog->setObjectName(QStringLiteral("Busy_Progress"));
        m_dialog->setCancelButton(nullptr);
        m_dialog->setRange(0, 0); // how long is unknown: a moving bar
        // Shown by the timer below, never by the dialog's own delay.
        m_dialog->setMinimumDuration(24 * 3600 * 1000);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setWindowModality(Qt::NonModal);
        m_dialog->setMinimumWidth(360);
        // The timer starts only when the dialog is made, so renaming running work does not push
        // its appearance back.
        m_showTimer.start();
    }
    m_dialog->setWindowTitle(what);
    m_dialog->setLabelText(what);
}

void BusyNote::stop() {
    m_showTimer.stop();
    if (m_dialog) {
        m_dialog->hide();
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
}

} // namespace qmx
