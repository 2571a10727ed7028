#pragma once
// The bus monitor ("总线监视"): every frame the link sent and every byte it received, newest at
// the bottom, with the decoded meaning of each (monitor/frame_description), the counters per
// function, pause, clear, a filter by function, a search, the next error, a follow/hold switch
// and an export. It shows the wire log; it updates only while it is open, in batches a few
// times a second, and keeps the descriptions of the rows last drawn only, so that hours of
// following cost what minutes do.

#include "language.h"
#include "prompter.h"
#include "wire_log.h"

#include <QAbstractTableModel>
#include <QMetaObject>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QWidget>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace qmx {

class Link;
struct FrameDescription;

// The frames shown, each described when drawn; the descriptions of the rows drawn last are
// kept, a bounded few, so that the rows scrolled past free theirs.
class WireTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Direction, Function, Bytes, Meaning, Crc, RoundTrip, Fate, ColumnCount };
    static constexpr int FunctionRole = Qt::UserRole + 1; // the function code, -1 for none
    // How many descriptions are kept: many screens of rows, never the whole ring.
    static constexpr int DescribedRows = 512;

    explicit WireTableModel(Language l, QObject *parent = nullptr);

    // Every frame the log holds, afresh.
    void reload(const WireLog &log);
    // The frames the log recorded since the last reload or catch-up, in one insertion; the
    // oldest rows beyond the ring's capacity go in one removal. Returns how many came.
    int catchUp(const WireLog &log);

    const WireEvent &event(int row) const { return m_rows.at(std::size_t(row)).event; }
    // The row's frame's index in the log, which stays its own while the log keeps it.
    qint64 logIndex(int row) const { return m_rows.at(std::size_t(row)).logIndex; }
    std::shared_ptr<const FrameDescription> description(int row) const;
    // A received frame that was not taken: discarded, late, or no reply at all.
    bool isError(int row) const;
    // Whether the row's columns hold `needle`, in any case; the bytes also without blanks.
    bool matches(int row, const QString &needle) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    struct Row {
        WireEvent event;
        qint64 logIndex = 0;
    };
    struct Described {
        qint64 logIndex = -1;
        std::shared_ptr<const FrameDescription> description;
    };
    std::deque<Row> m_rows;
    qint64 m_nextIndex = 0; // the log's index of the next frame to show
    // By log index modulo its size: rows drawn together are neighbours and never collide.
    mutable std::array<Described, DescribedRows> m_described;
    Language m_language;
};

class FunctionFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setFunction(int code); // -1: every frame

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    int m_function = -1;
};

class BusMonitorWindow : public QWidget {
    Q_OBJECT
public:
    // New frames show in batches, at most this often.
    static constexpr int ViewRefreshMs = 500;
    // A search looks at rows for this long before the window draws and takes keys again.
    static constexpr int SearchSliceMs = 15;

    BusMonitorWindow(WireLog &log, Prompter &prompter, Language l, QWidget *parent = nullptr);

    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    void setFunctionFilter(int code); // -1: all
    // Whether the list keeps the newest frame in view; held, it stays where it is.
    bool following() const;
    void setFollowing(bool follow);
    // Looks for the next frame shown after the selected one (from the top when none is,
    // wrapping round) that holds the text, or that has an error, and selects it; the list then
    // holds there. Done a slice of rows at a time, so that the window keeps drawing and taking
    // keys; `searched` tells the end, and when nothing was found the note beside the search
    // says so. New frames wait until it ends; a reload or another filter ends it.
    void findNext(const QString &needle);
    void findNextError();
    bool searching() const { return m_search.has_value(); }
    // Writes the frames shown (after the filter) to a text file, or CSV when the name ends in
    // .csv, and says where; false, with a message, when it could not be saved.
    bool exportTo(const QString &path);
    // The name the export's dialog offers.
    void setSuggestedName(std::function<QString()> name) { m_suggestedName = std::move(name); }
    int shownFrames() const;
    // The export's file dialog then waits until no exchange holds the link, so that it never
    // holds a sampling tick open.
    void askWhenLinkFree(Link &link) { m_link = &link; }

signals:
    void searched(bool found);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void recorded();
    void reload();
    void showNewFrames();
    void refreshCounters();
    void refreshStatus();
    void showDetail();
    void chooseExport();
    // Starts looking, from the row after the selected one, for a row for which `hit` holds.
    void search(std::function<bool(int sourceRow)> hit, QString missing);
    void searchSlice();
    void endSearch(bool found);

    WireLog &m_log;
    Prompter &m_prompter;
    Language m_language;
    WireTableModel *m_model;
    FunctionFilter *m_filter;
    QTableView *m_view;
    QPlainTextEdit *m_detail;
    QTableWidget *m_counters;
    QPushButton *m_pause;
    QComboBox *m_functions;
    QLineEdit *m_find;
    QCheckBox *m_follow;
    QLabel *m_status;
    QLabel *m_findNote;
    QTimer m_viewTimer; // new frames, the counters and the status, at most every ViewRefreshMs
    struct Search {
        std::function<bool(int sourceRow)> hit;
        QString missing; // what the note says when nothing is found
        int from = 0;    // the first row looked at, among those shown
        int looked = 0;
    };
    std::optional<Search> m_search;
    QMetaObject::Connection m_recording;
    Link *m_link = nullptr;
    bool m_paused = false;
    std::function<QString()> m_suggestedName;
    int m_bytesWidth = 0; // the bytes column's width for a 14-byte reply
};

} // namespace qmx
