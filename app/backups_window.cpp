/*
 * Builds a read-only table of backup entries, one row per entry in the order given. Fixed columns
 * hold time, port, serial, what made the backup and its version, followed by one column per item
 * in ShownItems. Every cell of a row stores the entry's file path under Qt::UserRole, so
 * selectedPath can read it from whichever cell is selected. Load and Compare emit that path and
 * stay disabled while no row is selected. An empty list shows a note in place of rows.
 */
#include "backups_window.h"

#include "common_texts.h"
#include "item_words.h"
#include "items.h"
#include "texts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>

namespace qmx {

namespace {

// A few values that tell one unit's backup from another's, each in a column of its own.
constexpr std::array<std::uint8_t, 3> ShownItems{OverVoltageItem, UnderVoltageItem,
                                                 SwitchDelayItem};

// BackupMadeBy::Unknown, and any value outside the listed cases, falls through to the "version
// unknown" text.
QString madeByText(BackupMadeBy m, Language l) {
    switch (m) {
    case BackupMadeBy::PageWrite:
        return text(Text::MadeByPageWrite, l);
    case BackupMadeBy::CorrectionWrite:
        return text(Text::MadeByCorrectionWrite, l);
    case BackupMadeBy::CommandLine:
        return text(Text::MadeByCommandLine, l);
    case BackupMadeBy::Unknown:
        break;
    }
    return text(Text::VersionUnknown, l);
}

// Every value of the backup, one a line, for the row's tooltip.
QString allValues(const ControllerValues &values, Language l) {
    QStringList lines;
    // One line per stored item, in the order values.items yields them, each formatted through the
    // shared LabelValue pattern.
    for (const auto &[item, value] : values.items)
        lines << text(CommonText::LabelValue, l)
                     .arg(itemName(item, l), itemValueText(item, value, l));
    return lines.join(u'\n');
}

} // namespace

BackupsWindow::BackupsWindow(const QList<BackupEntry> &entries, Language l, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("Backups_Form"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(text(Text::MenuBackups, l));

    QStringList headings{text(Text::BackupTime, l), text(Text::BackupPort, l),
                         text(Text::BackupSerial, l), text(Text::BackupMadeBy, l),
                         text(Text::BackupVersion, l)};
    for (std::uint8_t item : ShownItems)
        headings << itemName(item, l);
    // The row count is fixed at entries.size() before filling, so table row r always corresponds
    // to entries[r].
    m_table = new QTableWidget(int(entries.size()), int(headings.size()), this);
    m_table->setObjectName(QStringLiteral("Backups_Table"));
    m_table->setHorizontalHeaderLabels(headings);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int r = 0; r < entries.size(); ++r) {
        const BackupEntry &e = entries[r];
        QStringList cells{e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), e.port, e.serial,
                          madeByText(e.madeBy, l),
                          e.version ? QString::number(*e.version / 10.0, 'f', 1)
                                    : text(Text::VersionUnknown, l)};
        for (std::uint8_t item : ShownItems) {
            // A backup lacking one of the shown items leaves that cell empty rather than stopping
            // the row.
            const auto value = e.values.at(item);
            cells << (value ? itemValueText(item, *value, l) : QString());
        }
        const QString tip = allValues(e.values, l);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Every cell carries the same path, so it does not matter which cell of the row
            // selectedItems returns first.
            item->setData(Qt::UserRole, e.path);
            item->setTextAlignment(Qt::AlignCenter);
            item->setToolTip(tip);
            m_table->setItem(r, c, item);
        }
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);

    auto *empty = new QLabel(text(Text::BackupsEmpty, l), this);
    empty->setObjectName(QStringLiteral("Backups_Empty_Label"));
    empty->setVisible(entries.isEmpty());

    m_load = new QPushButton(text(Text::BackupLoad, l), this);
    m_load->setObjectName(QStringLiteral("Backups_Load_Command"));
    m_compare = new QPushButton(text(Text::MenuCompare, l), this);
    m_compare->setObjectName(QStringLiteral("Backups_Compare_Command"));
    auto *close = new QPushButton(text(Text::Close, l), this);
    close->setObjectName(QStringLiteral("Backups_Close_Command"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_load, &QPushButton::clicked, this, [this] {
        if (const QString p = selectedPath(); !p.isEmpty())
            emit loadRequested(p);
    });
    connect(m_compare, &QPushButton::clicked, this, [this] {
        if (const QString p = selectedPath(); !p.isEmpty())
            emit compareRequested(p);
    });
    const auto enable = [this] {
        const bool any = !selectedPath().isEmpty();
        m_load->setEnabled(any);
        m_compare->setEnabled(any);
    };
    connect(m_table, &QTableWidget::itemSelectionChanged, this, enable);
    // The first row is selected before enable() runs, so Load and Compare open enabled whenever
    // there is at least one backup.
    if (!entries.isEmpty())
        m_table->selectRow(0);
    enable();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_load);
    buttons->addWidget(m_compare);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(empty);
    layout->addLayout(buttons);
    // Width is at least 460, or the header's full width plus 40 when the columns need more.
    resize(qMax(460, m_table->horizontalHeader()->length() + 40), 420);
}

QString BackupsWindow::selectedPath() const {
    const QList<QTableWidgetItem *> items = m_table->selectedItems();
    // SelectRows with SingleSelection keeps every selected item in one row, so the first item is
    // enough.
    return items.isEmpty() ? QString() : items.first()->data(Qt::UserRole).toString();
}

} // namespace qmx
