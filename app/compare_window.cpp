/*
 * Shows, item by item, one side's values (its heading given by the caller) beside the controller's
 * in a four-column table, with differing rows tinted red, a count of differences and the time the
 * controller was read. showRows fills everything from a list of CompareRow and keeps a copy of it.
 * forgetController redraws the kept rows with the controller column blank and every mark cleared,
 * then replaces the summary with a note saying those values are gone. The refresh button only
 * emits refreshRequested, and new rows arrive through showRows. The dialog deletes itself when
 * closed.
 */
#include "compare_window.h"

#include "item_words.h"
#include "texts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qmx {

namespace {
const QColor DiffersBackground(255, 215, 215);
const QColor DiffersText(192, 0, 0);

// None and Refused give an empty text here; sideText shows a refused cell's own text instead.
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

// A side's cell as shown: its value, its own text, or why it has none; "—" when the side does
// not mention the item.
QString sideText(std::uint8_t item, const std::optional<CompareCell> &cell, Language l) {
    if (!cell)
        return QStringLiteral("—");
    if (cell->value)
        return itemValueText(item, *cell->value, l);
    // A cell with no value and the Refused note shows its stored text; any other note shows the
    // note's text, which is empty for None.
    return cell->note == SideNote::Refused ? cell->shown : noteText(cell->note, l);
}
} // namespace

CompareWindow::CompareWindow(const QString &title, const QString &sideHeading, Language l,
                             QWidget *parent)
    : QDialog(parent), m_language(l) {
    setObjectName(QStringLiteral("Compare_Form"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("Compare_Table"));
    m_table->setHorizontalHeaderLabels({text(Text::CompareItem, l), sideHeading,
                                        text(Text::CompareController, l),
                                        text(Text::CompareMark, l)});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);

    // The title again inside: a window manager may cut a long title (a backup's full date).
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("Compare_Title_Label"));
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    m_readTime = new QLabel(this);
    m_readTime->setObjectName(QStringLiteral("Compare_Read_Time"));
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("Compare_Summary"));

    m_refresh = new QPushButton(text(Text::CompareRefresh, l), this);
    m_refresh->setObjectName(QStringLiteral("Compare_Refresh_Command"));
    connect(m_refresh, &QPushButton::clicked, this, &CompareWindow::refreshRequested);
    auto *close = new QPushButton(text(Text::Close, l), this);
    close->setObjectName(QStringLiteral("Compare_Close_Command"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto *notes = new QVBoxLayout;
    notes->addWidget(m_summary);
    notes->addWidget(m_readTime);
    auto *bottom = new QHBoxLayout;
    bottom->addLayout(notes, 1);
    bottom->addWidget(m_refresh);
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_table);
    layout->addLayout(bottom);
    close->setDefault(true);
    close->setFocus();
}

void CompareWindow::forgetController() {
    // With no rows shown, because the window was never filled or was already forgotten, there is
    // nothing to blank, so a repeated call does nothing.
    if (m_rows.empty())
        return;
    std::vector<CompareRow> kept = m_rows;
    for (CompareRow &row : kept) {
        row.controller.reset();
        row.differs = false;
    }
    const QDateTime readAt = m_readAt;
    // The same items redrawn with "—" in the controller column and no row tinted, since every
    // differs flag is now false.
    showRows(kept, readAt);
    // Emptying m_rows after the redraw is what makes a later call return at once, even though the
    // table still shows rows.
    m_rows.clear();
    m_summary->clear();
    // The longer note says why the controller's values went, within the table's width.
    m_readTime->setWordWrap(true);
    m_readTime->setText(text(Text::CompareReadAtGone, m_language)
                            .arg(readAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    // The layout is settled first so that the wrapped note's height is known; the window then
    // grows to fit it at its present width and never shrinks.
    layout()->activate();
    if (layout()->hasHeightForWidth())
        resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
}

void CompareWindow::showRows(const std::vector<CompareRow> &rows, const QDateTime &readAt) {
    const Language l = m_language;
    m_rows = rows;
    m_readAt = readAt;
    m_table->clearContents();
    m_table->setRowCount(int(rows.size()));
    int differing = 0;
    for (int r = 0; r < int(rows.size()); ++r) {
        const CompareRow &row = rows[std::size_t(r)];
        const QStringList cells{itemName(row.item, l), sideText(row.item, row.side, l),
                                row.controller ? itemValueText(row.item, *row.controller, l)
                                               : QStringLiteral("—"),
                                row.differs ? text(Text::CompareDiffers, l) : QString()};
        // Column 0, the item's name, keeps its default alignment and text colour even on a
        // differing row; every cell carries the item code under Qt::UserRole.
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
    // Columns to their contents first: a stretched last column would make the header as wide as
    // the view is now, not as the texts need.
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->resizeColumnsToContents();
    m_table->horizontalHeader()->setStretchLastSection(true);

    // For example, three differing rows give CompareDifferCount with 3; none give CompareAllSame.
    m_summary->setText(differing ? text(Text::CompareDifferCount, l).arg(differing)
                                 : text(Text::CompareAllSame, l));
    // The window's own palette is the starting point, so a summary that was red before returns to
    // the normal colour once nothing differs.
    QPalette pal = palette();
    if (differing)
        pal.setColor(QPalette::WindowText, DiffersText);
    m_summary->setPalette(pal);
    // Wrapping is switched off again here, undoing what forgetController set.
    m_readTime->setWordWrap(false);
    m_readTime->setText(
        text(Text::CompareReadAt, l).arg(readAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));

    // Every row shows without scrolling, and nothing looks picked out before the operator does.
    m_table->resizeRowsToContents();
    // The table is made tall enough for the header, every row and both frame edges, plus 2 pixels;
    // its width is the header's length plus both frame edges and 24 pixels.
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height() +
                              m_table->verticalHeader()->length() + 2 * m_table->frameWidth() + 2);
    m_table->setMinimumWidth(m_table->horizontalHeader()->length() + 2 * m_table->frameWidth() +
                             24);
    // Clearing the current item leaves no row highlighted until the operator picks one.
    m_table->setCurrentItem(nullptr);
    // Not adjustSize(): it keeps a window within two thirds of the screen, which cuts the table.
    resize(size().expandedTo(sizeHint()));
}

} // namespace qmx
