#pragma once
// The questions before a commissioning report: site, unit serial and engineer, remembered in the
// user's settings for the next report.

#include "commissioning_report.h"
#include "language.h"
#include "unit_recording.h"

#include <QDialog>

class QLineEdit;
class QSettings;

namespace qmx {

// Why a serial typed here or in the Tools menu's entry is not taken.
QString serialFaultText(SerialFault f, Language l);
// The site the last report named, as remembered in `settings` (null: none).
QString rememberedSite(const QSettings *settings);

class ReportDialog : public QDialog {
    Q_OBJECT
public:
    // `settings` null: the fields start empty and nothing is remembered.
    ReportDialog(QSettings *settings, Language l, QWidget *parent = nullptr);

    ReportHeader header() const;
    // The unit's serial in place of the one remembered: another unit's must not be offered.
    void setSerial(const QString &serial);
    // Keeps the answers for the next report.
    void remember() const;

private:
    QSettings *m_settings;
    QLineEdit *m_site;
    QLineEdit *m_serial;
    QLineEdit *m_engineer;
};

} // namespace qmx
