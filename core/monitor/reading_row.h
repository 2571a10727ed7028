#pragma once
// One tick's readings as one row: for the command line's monitor, the window's CSV log and
// reports. The row collects what the sampling cycle reported during a tick; a group that did not
// come in stays empty, so a gap is a gap and never a stale value.

#include "replies.h"
#include "sampling_cycle.h"
#include "status.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qmx {

struct ReadingRow {
    QDateTime time; // when the tick ended
    QString port;   // "COM3"
    // Source I phases A, B, C and closing voltage, then source II's; nullopt where none came.
    std::array<std::optional<quint16>, 8> volts{};
    std::optional<DelaysReply> delays;
    std::array<std::optional<quint16>, 6> corrections{}; // only in ticks that read them
    std::optional<TransferStatus> status;
    // Readings the tick asked for that did not come whole (not a column: what is missing shows
    // as empty fields; this counts the tick as partial).
    int missed = 0;
    // The port was lost or closed during the tick (it reopens when its device returns).
    bool portLost = false;

    // The version as the status bar shows it ("1.2"), or empty.
    QString versionText() const;
};

// The keys of the eight voltages (source I's phases A, B, C and closing voltage, then source
// II's) and of the three delays of the delays reply, as the row names them.
std::array<std::string_view, 8> voltageKeys();
std::array<std::string_view, 3> delayKeys();

// One column of a row: its key, the same in JSON and CSV, and its value, null where nothing came.
struct RowField {
    QString key;
    QJsonValue value;
};

// The unit of a row's number: volts for the voltages and the corrections, seconds for the delays.
// This is the one place the monitor's quantities get their units (a test plan's limits are in
// them).
enum class ReadingUnit : std::uint8_t { None, Volts, Seconds };

// One column of the row: its key and the unit of its number (None for the time, the port, the
// status fields and the version, which are words).
struct RowColumn {
    QString key;
    ReadingUnit unit = ReadingUnit::None;
};
// Every column in row order, as rowFields gives them.
std::vector<RowColumn> rowColumns();
// "V", "s", or empty: the unit's symbol, the same in every language and in JSON.
QString unitSymbol(ReadingUnit unit);

// A time as ISO 8601 with milliseconds and its offset from UTC ("2026-01-02T03:04:05.000+08:00"),
// so that rows from machines in other zones, or from either side of a clock change, compare.
QString isoTimeWithOffset(const QDateTime &time);

// A row without any reading in it: the controller answered nothing in that tick.
bool isEmptyRow(const ReadingRow &row);
// Why a tick lacks readings, as its "reason" column says it: "port_lost" (the port was lost or
// closed), "no_reply" (nothing came), "partial" (some readings did not come), empty when every
// reading came.
QString rowReason(const ReadingRow &row);

// Every column of a row, always all of them and in one order: time (isoTimeWithOffset),
// port, the eight voltages, the three delays, the six corrections, the status fields (status.h),
// the version and the reason. Scripts read these keys: they are documented in the command
// line's manual.
std::vector<RowField> rowFields(const ReadingRow &row);

// The CSV header (the keys) and a row (empty fields where nothing came).
QString csvHeader();
QString csvRow(const ReadingRow &row);
// The same keys and values as one JSON object, null where nothing came.
QJsonObject rowJson(const ReadingRow &row);
// The same object as one line of compact JSON, its keys in the CSV's column order.
QByteArray rowJsonLine(const ReadingRow &row);

// Collects the sampling cycle's readings into one row per tick.
class ReadingCollector : public QObject {
    Q_OBJECT
public:
    ReadingCollector(SamplingCycle &sampling, QString port, QObject *parent = nullptr);
    void setPort(const QString &port) { m_port = port; }

signals:
    void rowReady(const qmx::ReadingRow &row);

private:
    ReadingRow m_row;
    QString m_port;
};

} // namespace qmx
