#pragma once
// The test station ("测试工位"): a test plan run on several units side by side with the same
// runner as the command line, one tile per unit. The plan is picked and shown before anything
// runs, the ports ticked, each unit's serial scanned; Start runs every unit at once, each on its
// own thread, port and link, so that the window never waits for a unit; each unit's prompt is
// answered in its tile; each run is recorded as the command line records it.

#include "language.h"
#include "plan.h"
#include "plan_run.h"
#include "station_ports.h"
#include "tools_context.h"
#include "unit_record.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QGridLayout;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSettings;

namespace qmx {

class Prompter;
class StationAnswerer;
class StationTile;
class UnitRecording;

// What the station needs of the main window, the tools' context narrowed to it.
struct StationHost {
    UnitRecording &recording;
    Prompter &prompter;
    Language language;
    // The main window's port (COMn, 0: none), as it is when asked.
    std::function<int()> mainPort;
    // Lends it to the station and takes it back (ToolsContext::lendPort, returnPort).
    std::function<void(std::function<void()> lent)> lendPort;
    std::function<void()> returnPort;
    // Opens a unit's port in the unit's thread; openStationPort unless a test or bench says so.
    std::function<std::unique_ptr<Port>(int number)> openPort = openStationPort;
};

class StationWindow : public QWidget {
    Q_OBJECT
public:
    // settings: where the plan and the ports ticked are remembered (none: not remembered).
    StationWindow(StationHost host, QSettings *settings, QWidget *parent = nullptr);
    ~StationWindow() override;

    // Reads and checks the plan; a refused one is shown with its line, column and reason, and
    // no plan is taken. True when it was taken.
    bool loadPlan(const QString &path);
    const std::optional<Plan> &plan() const { return m_plan; }
    // Reads the ports' states again; the ticks stay where the port is still there.
    void refreshPorts();
    void tickPort(int number, bool ticked);
    std::vector<int> tickedPorts() const;
    StationTile *tile(int number) const;
    // Where each kept unit's certificate is written by itself; empty: none is.
    QString certificatesFolder() const { return m_certificatesFolder; }
    const std::vector<StationTile *> &tiles() const { return m_tiles; }

    // Start: every ticked unit at once. Refused with a message (and nothing started) without a
    // usable plan, a ticked port, or a good serial for every unit.
    bool start();
    void abortAll();
    // Clears the serials for the next batch; the plan and ports stay.
    void nextUnits();
    bool running() const { return m_run && !m_run->finished(); }
    // The ended batch's summary ("7 passed, 1 failed"); empty while none has ended.
    QString summary() const;
    // The program ends: every unit still running is stopped and recorded as ended early now.
    void stopAndRecord();

signals:
    // Every unit of the batch has ended and its records were handed to the recorder.
    void batchEnded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choosePlan();
    void chooseCertificatesFolder();
    void showCertificatesFolder();
    // The unit's record is kept: its certificate goes into the certificates folder, if any.
    void certifyInFolder(StationTile *tile);
    // "Certificate…" in a tile: its unit's certificate where the operator says.
    void chooseCertificate(StationTile *tile);
    // Whether `tile` still shows the unit whose test record is `id`.
    bool stillShows(const StationTile *tile, const QString &id) const;
    void showPlan();
    void showPorts();
    void portToggled(int number, bool ticked);
    void placeTiles();
    void setTabChain();
    void serialEntered(StationTile *tile);
    // Why the serial typed in `tile` cannot be used, or empty.
    QString serialProblem(const StationTile *tile) const;
    void runBatch();
    void unitEnded(const UnitRun &run);
    void allEnded();
    void showState();
    void remember();
    StationTile *tileOfUnit(std::size_t unit) const;

    StationHost m_host;
    QPointer<QSettings> m_settings;
    std::optional<Plan> m_plan;
    std::vector<StationPort> m_ports;
    std::vector<StationTile *> m_tiles; // in port order
    std::unique_ptr<StationAnswerer> m_answerer;
    std::unique_ptr<PlanRun> m_run; // after the answerer: it goes first
    std::vector<int> m_unitPorts;   // the run's units' ports, by unit
    std::set<std::size_t> m_recorded;
    std::map<QString, StationTile *> m_recordIds;
    // Each tile's unit's test record, as handed to the recorder.
    std::map<const StationTile *, UnitRecord> m_records;
    QString m_certificatesFolder;
    struct Shape {
        int tiles = 0, columns = 0;
        bool tall = false; // tiles with results, which share the height
        bool operator==(const Shape &) const = default;
    };
    Shape m_shape;
    bool m_lent = false;
    bool m_closeWhenEnded = false;
    QString m_summary;

    QGroupBox *m_planGroup;
    QPushButton *m_openPlan;
    QLabel *m_planFile;
    QLabel *m_planSummary;
    QLabel *m_planRefusal;
    QListWidget *m_steps;
    QPushButton *m_certificatesCommand;
    QLabel *m_certificatesLabel;
    QGroupBox *m_portsGroup;
    QListWidget *m_portList;
    QPushButton *m_refresh;
    QWidget *m_setup;
    QLabel *m_planLine;
    QScrollArea *m_scroll;
    QWidget *m_tileArea;
    QGridLayout *m_grid;
    QLabel *m_state;
    QPushButton *m_start;
    QPushButton *m_abortAll;
    QPushButton *m_next;
    QPushButton *m_close;
};

// The "Test station…" entry of the tools menu and its window.
class StationTool : public QObject {
    Q_OBJECT
public:
    explicit StationTool(const ToolsContext &context);
    ~StationTool() override;

    StationWindow *open();
    // Where the window's geometry and the station's choices are remembered: the user's
    // windows.ini and station.ini unless a test says otherwise.
    void setSettings(QSettings *windows, QSettings *station);
    // How a unit's port opens (a test's or bench's simulated units).
    void setPortOpener(std::function<std::unique_ptr<Port>(int number)> open) {
        m_open = std::move(open);
    }
    StationWindow *window() const { return m_window; }

private:
    ToolsContext m_ctx;
    std::function<std::unique_ptr<Port>(int number)> m_open = openStationPort;
    std::unique_ptr<QSettings> m_userWindows;
    std::unique_ptr<QSettings> m_userStation;
    QSettings *m_windows = nullptr;
    QSettings *m_station = nullptr;
    QPointer<StationWindow> m_window;
};

} // namespace qmx
