#pragma once
// The window's side of the records: which unit is on the bench (its serial, as the operator gave
// it, held while the port's connection lasts), which port it hangs on, and one recorder that keeps
// what the writes, comparisons and reports did to it. Recording never waits: the recorder adds on a
// thread of its own, made at the first record.

#include "comparison.h"
#include "port.h"
#include "recorder.h"
#include "unit_record.h"

#include <QObject>

#include <memory>
#include <optional>
#include <utility>

namespace qmx {

struct Plan;
struct UnitRun;

// Why a serial the operator typed is refused.
enum class SerialFault : std::uint8_t {
    TooLong,      // over MaxSerialLength characters once trimmed
    ControlChars, // a tab, a line break or another control character
};
constexpr int MaxSerialLength = 64;

struct SerialCheck {
    QString serial; // trimmed; empty: no serial (it clears the held one)
    std::optional<SerialFault> fault;
    bool ok() const { return !fault.has_value(); }
};
SerialCheck checkSerial(const QString &typed);

// A file a write or comparison took its values from: its name and the hash of its bytes.
struct RecordedFile {
    QString name;
    QString sha256;
};

class UnitRecording : public QObject {
    Q_OBJECT
public:
    UnitRecording(RecordOrigin origin, Recorder::Options options, QObject *parent = nullptr);
    ~UnitRecording() override;

    // Where the recorder keeps its records; takes effect when the recorder is made, at the first
    // record (a test's temporary store).
    void setOptions(Recorder::Options options) { m_options = std::move(options); }
    const Recorder::Options &options() const { return m_options; }

    // The port the writes go to ("COM5") and where it leads. Another port may be another unit:
    // the serial held goes with the old one.
    void setPort(const QString &port, const QString &location);
    QString port() const { return m_port; }
    // The port the unit hangs on: the serial goes when the connection it was given on ends, as
    // whoever answers next may be another unit. One given while no port was open names the unit
    // of the connection that opens next.
    void followLine(const Port &line);
    // A serial already checked (checkSerial); empty clears it.
    void setSerial(const QString &serial);
    QString serial() const { return m_serial; }

    // A configuration file or a backup was loaded into the page: a later page write that sends its
    // values unchanged is recorded as that file's.
    void noteLoadedFile(const QString &path, const ControllerValues &values);
    void forgetLoadedFile() { m_loaded.reset(); }

    // The record of a checked write as it ended.
    void recordWrite(const CheckedWriteResult &result);
    // The page's write: it names the file loaded into the page when it sent the file's values
    // unchanged.
    void recordPageWrite(const CheckedWriteResult &result);
    // The write that put `backupPath`'s values back after an early end: the record names it.
    void recordRestore(const CheckedWriteResult &result, const QString &backupPath);

    // A side compared with the controller: `controller` nullopt when it gave no usable answer.
    void recordComparison(const CompareSide &side,
                          const std::optional<ControllerValues> &controller,
                          const std::optional<RecordedFile> &file = std::nullopt);
    // A commissioning report: saved or not at `pdfPath` (the SHA-256 of the bytes saved), for
    // the serial the report names, of what the controller was read to hold (nullopt: it gave no
    // usable answer).
    void recordReport(const std::optional<ControllerValues> &shown, bool saved,
                      const RecordedFile &pdf, const QString &serial);

    // The records of a test plan's run on one unit, made as the command line makes them
    // (testRecords): each names the unit's own port and serial, not the main window's. The test's
    // own record as handed over, or none (the port never opened: nothing was done).
    std::optional<UnitRecord> recordTest(const Plan &plan, const UnitRun &run,
                                         const QString &portLocation);

    // Waits, with the event loop running, until every record handed over is kept.
    bool flush(int msec);

signals:
    void serialChanged(const QString &serial);
    // The record is on this machine's disk (in the local file, or the folder that waits for it):
    // its id may be shown from now on.
    void recorded(const QString &id);
    void problem(const qmx::StoreProblem &p);
    void recovered();
    void waitingChanged(int count);

private:
    // Names the unit's serial: the one held now, or for a write the one of the connection it ran
    // on, which may have ended meanwhile.
    void keep(UnitRecord r, std::optional<Connection> ranOn = std::nullopt);
    QString serialFor(Connection on) const;
    void connectionChanged();
    Recorder &recorder();

    RecordOrigin m_origin;
    Recorder::Options m_options;
    std::unique_ptr<Recorder> m_recorder;
    QString m_port;
    QString m_location;
    QString m_serial;
    const Port *m_line = nullptr;
    Connection m_serialOn = 0;    // the connection whose unit m_serial names
    bool m_serialForNext = false; // given while no port was open
    // The serial of the connection that ended last, for the records of what ran on it.
    std::pair<Connection, QString> m_endedSerial;
    struct LoadedFile {
        RecordedFile file;
        ControllerValues values;
    };
    std::optional<LoadedFile> m_loaded;
};

} // namespace qmx
