#pragma once
// The bus monitor ("总线监视"): every frame the link sent and every byte it received, newest at
// the bottom, with the decoded meaning of each (monitor/frame_description), the counters per
// function, pause, clear, a filter by function and an export. It shows the wire log; it updates
// only while it is open.

#include "language.h"
#include "prompter.h"
#include "wire_log.h"

#include <QAbstractTableModel>
#include <QMetaObject>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace qmx {

class Link;
struct FrameDescription;

// The frames shown, each described once when first needed.
class WireTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Direction, Function, Bytes, Meaning, Crc, RoundTrip, Fate, ColumnCount };
    static constexpr int FunctionRole = Qt::UserRole + 1; // the function code, -1 for none

    explicit WireTableModel(Language l, QObject *parent = nullptr);

    void reload(const WireLog &log);
    void append(const WireEvent &e);

    const WireEvent &event(int row) const { return m_rows.at(std::size_t(row)).event; }
    const FrameDescription &description(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    struct Row {
        WireEvent event;
        mutable std::shared_ptr<const FrameDescription> described;
    };
    std::deque<Row> m_rows;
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
    BusMonitorWindow(WireLog &log, Prompter &prompter, Language l, QWidget *parent = nullptr);

    bool paused() const { return m_paused; }
    void setPaused(bool paused);
    void setFunctionFilter(int code); // -1: all
    // Writes the frames shown (after the filter) to a text file, or CSV when the name ends in
    // .csv, and says where; false, with a message, when it could not be saved.
    bool exportTo(const QString &path);
    // The name the export's dialog offers.
    void setSuggestedName(std::function<QString()> name) { m_suggestedName = std::move(name); }
    int shownFrames() const;
    // The export's file dialog then waits until no exchange holds the link, so that it never
    // holds a sampling tick open.
    void askWhenLinkFree(Link &link) { m_link = &link; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void recorded();
    void reload();
    void refreshCounters();
    void refreshStatus();
    void showDetail();
    void chooseExport();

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
    QLabel *m_status;
    QTimer m_counterTimer; // the counters redraw at most a few times a second
    QMetaObject::Connection m_recording;
    Link *m_link = nullptr;
    bool m_paused = false;
    std::function<QString()> m_suggestedName;
};

} // namespace qmx
