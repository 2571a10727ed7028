#pragma once
// The comparison table: the page, a configuration file or a backup against what the controller
// holds, item by item, the rows that differ marked.

#include "comparison.h"
#include "language.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace qmx {

class CompareWindow : public QDialog {
    Q_OBJECT
public:
    // `sideHeading` names the compared side's column ("页面" / "Page", ...).
    CompareWindow(const QString &title, const QString &sideHeading,
                  const std::vector<CompareRow> &rows, Language l, QWidget *parent);

    QTableWidget *table() const { return m_table; }
    QLabel *summary() const { return m_summary; }

private:
    QTableWidget *m_table = nullptr;
    QLabel *m_summary = nullptr;
};

} // namespace qmx
