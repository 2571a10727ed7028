#pragma once
// History ("历史记录"): the records of every unit, newest first, found by serial, dates, result
// and kind, a page at a time as the list is scrolled; one record's values before, sent and read
// back side by side; its sent values compared with the controller or loaded into the page; the
// records shown exported as CSV. The finder (core/records/record_finder.h, the same as
// `history`'s) runs on a thread of its own, so a slow database never holds the window.

#include "language.h"
#include "output_file.h"
#include "record_finder.h"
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

// Where the window reads the records: the shared database when its settings file names one,
// and this machine's file.
using HistorySource = FinderSource;
// The export's file, recognised by its header.
OutputKind recordsExportKind();

// Writes a certificate's PDF to `path`, asking before a file there is replaced, and tells the
// operator what happened. True when it was written.
bool saveCertificatePdf(Prompter &prompter, Language l, const QByteArray &pdf, const QString &path);

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // How many records a page holds: a screenful and more, so that scrolling seldom waits.
    static constexpr int PageRecords = 200;

    HistoryWindow(const HistorySource &source, Prompter &prompter, Language l,
                  QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Asks the store with the filters as they stand; `searched` tells when the list is shown.
    void search();
    RecordFilter filter() const;
    // The records shown so far, newest first.
    const std::vector<FoundRecord> &records() const { return m_records; }
    // Asks for the next page, when more records match than are shown.
    void loadMore();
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
    // A test record's certificate was written to `path`.
    void certificateSaved(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showPage(int sequence, const RecordPage &page, bool more);
    void nearTheEnd();
    void showRecord();
    void chooseExport();
    // The selected test record's certificate: a file chosen, the PDF drawn off this thread.
    void chooseCertificate();
    void saveCertificate(const QByteArray &pdf, const QString &path);

    Prompter &m_prompter;
    Language m_language;
    QThread *m_thread;
    HistoryQuery *m_query; // lives on m_thread
    int m_sequence = 0;    // the search whose pages are wanted; older ones are dropped
    bool m_searchedOnce = false;
    bool m_loading = false; // a page is asked for
    bool m_more = false;    // more records match than are shown
    std::vector<FoundRecord> m_records;

    QLineEdit *m_serial;
    QLineEdit *m_id;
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
    QPushButton *m_certificate;
    QThread *m_drawing = nullptr; // the certificate being drawn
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
