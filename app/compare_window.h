#pragma once
// The comparison table: the page, a configuration file or a backup against what the controller
// holds, item by item with units, the rows that differ marked, the time the controller was read,
// and Refresh, which reads the controller again and compares anew.

#include "comparison.h"
#include "language.h"

#include <QDateTime>
#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace qmx {

class CompareWindow : public QDialog {
    Q_OBJECT
public:
    // `sideHeading` names the compared side's column ("页面" / "Page", ...).
    CompareWindow(const QString &title, const QString &sideHeading, Language l, QWidget *parent);

    // Shows a comparison made from the controller's reading taken at `readAt`.
    void showRows(const std::vector<CompareRow> &rows, const QDateTime &readAt);
    // The connection that reading was made on has ended: the controller's column and the marks
    // go, and the window says why, until Refresh reads again.
    void forgetController();

    QTableWidget *table() const { return m_table; }
    QLabel *summary() const { return m_summary; }
    QLabel *readTime() const { return m_readTime; }
    QPushButton *refreshButton() const { return m_refresh; }

signals:
    // Refresh: read the controller again and show the comparison anew.
    void refreshRequested();

private:
    Language m_language;
    std::vector<CompareRow> m_rows;
    QDateTime m_readAt;
    QTableWidget *m_table = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_readTime = nullptr;
    QPushButton *m_refresh = nullptr;
};

} // namespace qmx
