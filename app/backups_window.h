#pragma once
// The list of backups, newest first, with time, port, the unit's serial, what made each, the
// version and a few of its values (all of them in each row's tooltip): one can be loaded into
// the parameter page or compared with the controller.

#include "backup_store.h"
#include "language.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace qmx {

class BackupsWindow : public QDialog {
    Q_OBJECT
public:
    BackupsWindow(const QList<BackupEntry> &entries, Language l, QWidget *parent);

    QTableWidget *table() const { return m_table; }
    // The backup of the selected row, or empty.
    QString selectedPath() const;

signals:
    void loadRequested(const QString &path);
    void compareRequested(const QString &path);

private:
    QTableWidget *m_table = nullptr;
    QPushButton *m_load = nullptr;
    QPushButton *m_compare = nullptr;
};

} // namespace qmx
