#pragma once
// History ("历史记录"): the records of every unit, newest first, found by serial, dates, result
// and kind; one record's values before, sent and read back side by side; its sent values
// compared with the controller or loaded into the page; the records shown exported as CSV.
// The store is opened and asked on a thread of its own, so a slow database never holds the
// window.

#include "language.h"
#include "output_file.h"
#include "record_store.h"
#include "tools_context.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTableWidget;
class QThread;

namespace qmx {

class ControllerTools;
class HistoryQuery;
class Prompter;

// Where the window reads the records.
struct HistorySource {
    QString localPath;       // the local file; empty: RecordStore::defaultLocalPath()
    bool sharedFirst = true; // the shared database when its settings file names one
};

// What one query found: the records, or why there are none; and, when the shared database could
// not be used and the local file was read instead, why.
struct HistoryAnswer {
    std::optional<std::vector<UnitRecord>> records;
    std::optional<StoreProblem> problem;
    std::optional<StoreProblem> sharedProblem;
};

// The records as CSV, one row per record and item (a record without items has one row with the
// item's columns empty); the columns are the ones the man page names.
QByteArray recordsCsv(const std::vector<UnitRecord> &records);
// The export's file, recognised by its header.
OutputKind recordsExportKind();

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    HistoryWindow(const HistorySource &source, Prompter &prompter, Language l,
                  QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Asks the store with the filters as they stand; `searched` tells when the list is shown.
    void search();
    RecordFilter filter() const;
    const std::vector<UnitRecord> &records() const { return m_records; }
    // The record of the selected row, or nullptr.
    const UnitRecord *selectedRecord() const;
    // Writes the records shown to `path` and says where; false, with a message, when it cannot.
    bool exportCsv(const QString &path);
    // The name the export's dialog offers.
    void setSuggestedName(std::function<QString()> name) { m_suggestedName = std::move(name); }

    QTableWidget *recordTable() const { return m_table; }
    QTableWidget *valueTable() const { return m_values; }

signals:
    void searched();
    // A record's sent values, to compare with the controller or to load into the page.
    void compareRequested(const UnitRecord &record);
    void loadRequested(const UnitRecord &record);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showAnswer(int sequence, const HistoryAnswer &answer);
    void showRecord();
    void chooseExport();

    Prompter &m_prompter;
    Language m_language;
    QThread *m_thread;
    HistoryQuery *m_query; // lives on m_thread
    int m_sequence = 0;    // the query whose answer is wanted; older ones are dropped
    bool m_searchedOnce = false;
    std::vector<UnitRecord> m_records;

    QLineEdit *m_serial;
    QCheckBox *m_fromOn;
    QDateEdit *m_from;
    QCheckBox *m_toOn;
    QDateEdit *m_to;
    QComboBox *m_result;
    QComboBox *m_kind;
    QPushButton *m_search;
    QLabel *m_state;
    QLabel *m_problem;
    QTableWidget *m_table;
    QTableWidget *m_values;
    QLabel *m_backup;
    QLabel *m_file;
    QPushButton *m_compare;
    QPushButton *m_load;
    QPushButton *m_export;
    std::function<QString()> m_suggestedName;
};

// The "History" entry of the tools menu and its window, whose buttons go to the checked writes'
// tools: the comparison with the controller and the page's loading of a backup.
class HistoryTool : public QObject {
    Q_OBJECT
public:
    HistoryTool(const ToolsContext &context, ControllerTools &tools);
    ~HistoryTool() override;

    HistoryWindow *open();
    // Where the window's geometry is remembered, and where it reads: the user's windows.ini and
    // the default store unless a test says otherwise.
    void setWindowSettings(QSettings *settings) { m_windowSettings = settings; }
    void setSource(const HistorySource &source) { m_source = source; }

    // What the buttons do, for the window's records.
    void compare(const UnitRecord &record);
    bool load(const UnitRecord &record);

private:
    QSettings *windowSettings();

    ToolsContext m_ctx;
    ControllerTools &m_tools;
    HistorySource m_source;
    std::unique_ptr<QSettings> m_userWindowSettings;
    QSettings *m_windowSettings = nullptr;
    QPointer<HistoryWindow> m_window;
};

} // namespace qmx
