/*
 * Asks for the report header's site, serial and engineer, prefilled from an optional QSettings and
 * written back to it. Each field reads its key, cut to 120 characters, and allows no longer
 * typing. header returns the trimmed texts, and remember stores them under the same keys. With
 * null settings, the fields start empty and remember does nothing.
 */
#include "report_dialog.h"

#include "report_texts.h"
#include "texts.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace qmx {

namespace {
constexpr int FieldMaxLength = 120;
const QString SiteKey = QStringLiteral("report/site");
const QString SerialKey = QStringLiteral("report/serial");
const QString EngineerKey = QStringLiteral("report/engineer");
} // namespace

QString serialFaultText(SerialFault f, Language l) {
    // Only TooLong fills in MaxSerialLength; every other fault gives the control-character text.
    return f == SerialFault::TooLong ? text(Text::UnitSerialTooLong, l).arg(MaxSerialLength)
                                     : text(Text::UnitSerialControl, l);
}

QString rememberedSite(const QSettings *settings) {
    // Cut to the same 120 characters as the dialog's field, so a remembered site of 150 characters
    // comes back as its first 120.
    return settings ? settings->value(SiteKey).toString().left(FieldMaxLength) : QString();
}

ReportDialog::ReportDialog(QSettings *settings, Language l, QWidget *parent)
    : QDialog(parent), m_settings(settings) {
    setObjectName(QStringLiteral("Report_Form"));
    setWindowTitle(text(Text::MenuReport, l));
    // Builds one named, length-limited field per settings key; the keys are the ones remember
    // writes.
    const auto field = [&](const char *name, const QString &key) {
        auto *e = new QLineEdit(m_settings ? m_settings->value(key).toString().left(FieldMaxLength)
                                           : QString());
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(FieldMaxLength);
        e->setMinimumWidth(320);
        return e;
    };
    m_site = field("Report_Site", SiteKey);
    m_serial = field("Report_Serial", SerialKey);
    m_engineer = field("Report_Engineer", EngineerKey);
    auto *form = new QFormLayout;
    const auto row = [form, l](ReportText caption, const char *name, QLineEdit *edit) {
        auto *label = new QLabel(text(caption, l));
        label->setObjectName(QLatin1String(name));
        // The buddy links the caption to its field, so the caption's shortcut, if its text has
        // one, focuses the field.
        label->setBuddy(edit);
        form->addRow(label, edit);
    };
    row(ReportText::ReportSite, "Report_Site_Label", m_site);
    row(ReportText::ReportSerial, "Report_Serial_Label", m_serial);
    row(ReportText::ReportEngineer, "Report_Engineer_Label", m_engineer);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("Report_Buttons"));
    // Named so that code finding controls by object name can press OK or Cancel.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Report_OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Report_Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

ReportHeader ReportDialog::header() const {
    // Spaces around each answer are dropped, e.g. "  Bay 12 " becomes "Bay 12"; remember stores
    // these trimmed texts.
    return {m_site->text().trimmed(), m_serial->text().trimmed(), m_engineer->text().trimmed()};
}

void ReportDialog::setSerial(const QString &serial) {
    m_serial->setText(serial);
}

void ReportDialog::remember() const {
    if (!m_settings)
        return; // no file to remember them in: the caller says so
    const ReportHeader h = header();
    m_settings->setValue(SiteKey, h.site);
    m_settings->setValue(SerialKey, h.serial);
    m_settings->setValue(EngineerKey, h.engineer);
    // Written out at once rather than when the settings object is destroyed.
    m_settings->sync();
}

} // namespace qmx
