#include "compare_window.h"

#include "item_words.h"
#include "texts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qmx {

namespace {
const QColor DiffersBackground(255, 215, 215);
const QColor DiffersText(192, 0, 0);

QString noteText(SideNote note, Language l) {
    switch (note) {
    case SideNote::NotInFile:
        return text(Text::NotInFile, l);
    case SideNote::NotInBackup:
        return text(Text::NotInBackup, l);
    case SideNote::KeptFromController:
        return text(Text::KeptFromController, l);
    case SideNote::None:
    case SideNote::Refused:
        break;
    }
    return {};
}

// A side's cell as shown: its number, its own text, or why it has none; "—" when the side does
// not mention the item.
QString sideText(const std::optional<CompareCell> &cell, Language l) {
    if (!cell)
        return QStringLiteral("—");
    if (cell->value)
        return QString::number(*cell->value);
    return cell->note == SideNote::Refused ? cell->shown : noteText(cell->note, l);
}
} // namespace

CompareWindow::CompareWindow(const QString &title, const QString &sideHeading,
                             const std::vector<CompareRow> &rows, Language l, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("Compare_Form"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);

    m_table = new QTableWidget(int(rows.size()), 4, this);
    m_table->setObjectName(QStringLiteral("Compare_Table"));
    m_table->setHorizontalHeaderLabels({text(Text::CompareItem, l), sideHeading,
                                        text(Text::CompareController, l),
                                        text(Text::CompareMark, l)});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    int differing = 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        const CompareRow &row = rows[std::size_t(r)];
        const QStringList cells{itemName(row.item, l), sideText(row.side, l),
                                row.controller ? QString::number(*row.controller)
                                               : QStringLiteral("—"),
                                row.differs ? text(Text::CompareDiffers, l) : QString()};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setData(Qt::UserRole, row.item);
            if (c > 0)
                item->setTextAlignment(Qt::AlignCenter);
            if (row.differs) {
                item->setBackground(DiffersBackground);
                if (c > 0)
                    item->setForeground(DiffersText);
            }
            m_table->setItem(r, c, item);
        }
        differing += row.differs ? 1 : 0;
    }
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);

    m_summary = new QLabel(differing ? text(Text::CompareDifferCount, l).arg(differing)
                                     : text(Text::CompareAllSame, l),
                           this);
    m_summary->setObjectName(QStringLiteral("Compare_Summary"));
    if (differing) {
        QPalette pal = m_summary->palette();
        pal.setColor(QPalette::WindowText, DiffersText);
        m_summary->setPalette(pal);
    }

    auto *close = new QPushButton(text(Text::Close, l), this);
    close->setObjectName(QStringLiteral("Compare_Close_Command"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_summary, 1);
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(bottom);

    // Every row shows without scrolling, and nothing looks picked out before the operator does.
    m_table->resizeRowsToContents();
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height() +
                              m_table->verticalHeader()->length() + 2 * m_table->frameWidth() + 2);
    m_table->setMinimumWidth(m_table->horizontalHeader()->length() + 2 * m_table->frameWidth() +
                             24);
    m_table->setCurrentItem(nullptr);
    close->setDefault(true);
    close->setFocus();
}

} // namespace qmx
