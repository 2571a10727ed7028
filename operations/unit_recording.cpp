/*
 * Holds the serial of the unit on the bench, tied to the port connection it was given on, and
 * turns writes, comparisons, reports and tests into `UnitRecord`s for a recorder made at first
 * use. `setSerial` stamps the current connection. `connectionChanged` drops the serial when that
 * connection ends but keeps it in `m_endedSerial`, so a write that ran on the ended connection is
 * still recorded with it. `keep` fills in port, location and serial before handing a record over.
 */
#include "unit_recording.h"

#include "test_record.h"

#include <algorithm>
#include <utility>

namespace qmx {

// Control characters are checked before length, so a long string holding a tab reports
// `ControlChars`. Leading and trailing whitespace, line breaks included, is trimmed away first.
// Any fault empties `serial`.
SerialCheck checkSerial(const QString &typed) {
    SerialCheck c{typed.trimmed(), std::nullopt};
    if (std::any_of(c.serial.cbegin(), c.serial.cend(),
                    [](QChar ch) { return ch.category() == QChar::Other_Control; }))
        c.fault = SerialFault::ControlChars;
    else if (c.serial.size() > MaxSerialLength)
        c.fault = SerialFault::TooLong;
    if (c.fault)
        c.serial.clear();
    return c;
}

UnitRecording::UnitRecording(RecordOrigin origin, Recorder::Options options, QObject *parent)
    : QObject(parent), m_origin(std::move(origin)), m_options(std::move(options)) {}

// The recorder finishes adding what it was handed before it goes.
UnitRecording::~UnitRecording() = default;

Recorder &UnitRecording::recorder() {
    if (!m_recorder) {
        // The recorder takes the options as they are at the first record; a later `setOptions`
        // does not reach it.
        m_recorder = std::make_unique<Recorder>(m_options);
        connect(m_recorder.get(), &Recorder::problem, this, &UnitRecording::problem);
        connect(m_recorder.get(), &Recorder::recovered, this, &UnitRecording::recovered);
        connect(m_recorder.get(), &Recorder::waitingChanged, this, &UnitRecording::waitingChanged);
        // The `bool` of `kept` is not passed on.
        connect(m_recorder.get(), &Recorder::kept, this,
                [this](const QString &id, bool) { emit recorded(id); });
    }
    return *m_recorder;
}

void UnitRecording::setPort(const QString &port, const QString &location) {
    // The same port with a new location keeps the serial.
    const bool another = port != m_port;
    m_port = port;
    m_location = location;
    if (another)
        setSerial({});
}

void UnitRecording::followLine(const Port &line) {
    m_line = &line;
    connect(&line, &Port::connectionChanged, this, &UnitRecording::connectionChanged);
}

void UnitRecording::connectionChanged() {
    // A serial given while closed waits: changes while still closed are ignored, and the first one
    // that finds the port open binds it to that connection.
    if (m_serialForNext) {
        if (m_line->isOpen()) { // the unit it was given for is on the line now
            m_serialOn = m_line->connection();
            m_serialForNext = false;
        }
        return;
    }
    // `m_serialOn` always moves to the new connection, even with no serial held.
    const Connection ended = std::exchange(m_serialOn, m_line->connection());
    if (m_serial.isEmpty())
        return;
    m_endedSerial = {ended, m_serial};
    m_serial.clear();
    emit serialChanged(m_serial);
}

void UnitRecording::setSerial(const QString &serial) {
    m_serialOn = m_line ? m_line->connection() : 0;
    // Only a non-empty serial given on a closed port waits for the next connection.
    m_serialForNext = m_line && !m_line->isOpen() && !serial.isEmpty();
    if (serial == m_serial)
        return;
    m_serial = serial;
    emit serialChanged(m_serial);
}

QString UnitRecording::serialFor(Connection on) const {
    // Example: a serial is given on connection 3. A write on 3 gets it; after the line moves to 4,
    // `m_serial` is empty and a write result on 3 gets the ended serial.
    if (!m_line || (on == m_serialOn && !m_serialForNext))
        return m_serial;
    return on == m_endedSerial.first ? m_endedSerial.second : QString();
}

void UnitRecording::noteLoadedFile(const QString &path, const ControllerValues &values) {
    m_loaded = LoadedFile{{path, fileSha256(path)}, values};
}

void UnitRecording::keep(UnitRecord r, std::optional<Connection> ranOn) {
    r.port = m_port;
    r.portLocation = m_location;
    // A serial already set on the record, as `recordReport` does, is kept.
    if (r.serial.isEmpty())
        r.serial = ranOn ? serialFor(*ranOn) : m_serial;
    recorder().record(std::move(r));
}

namespace {
// What a write set out to send, as far as its result tells.
ControllerValues valuesSent(const UnitRecord &r, const CheckedWriteResult &result) {
    // The record's own `sent` values, when present, come before what the result says was written.
    if (r.sent)
        return *r.sent;
    return result.written;
}

// The file's values went out as the file holds them: every item of the file the write sent.
bool sentAsFileHolds(const ControllerValues &sent, const ControllerValues &file) {
    // Items the write did not send are skipped, but one sent with another value fails the check.
    // Example: file {1:5, 2:7} and sent {1:5} gives true; sent {1:6} or {3:1} gives false.
    bool any = false;
    for (const auto &[item, value] : file.items) {
        const auto it = sent.items.find(item);
        if (it == sent.items.end())
            continue;
        if (it->second != value)
            return false;
        any = true;
    }
    return any;
}
} // namespace

void UnitRecording::recordWrite(const CheckedWriteResult &result) {
    keep(writeRecord(result, m_origin), result.on);
}

void UnitRecording::recordPageWrite(const CheckedWriteResult &result) {
    UnitRecord r = writeRecord(result, m_origin);
    // The file is named only when one was noted and the write sent its values unchanged.
    if (m_loaded && sentAsFileHolds(valuesSent(r, result), m_loaded->values)) {
        r.fileName = m_loaded->file.name;
        r.fileSha256 = m_loaded->file.sha256;
    }
    keep(std::move(r), result.on);
}

void UnitRecording::recordRestore(const CheckedWriteResult &result, const QString &backupPath) {
    UnitRecord r = writeRecord(result, m_origin);
    // It made no backup of its own: the one it put back is its record of before.
    if (r.backupPath.isEmpty())
        r.backupPath = backupPath;
    keep(std::move(r), result.on);
}

void UnitRecording::recordComparison(const CompareSide &side,
                                     const std::optional<ControllerValues> &controller,
                                     const std::optional<RecordedFile> &file) {
    UnitRecord r = newRecord(RecordKind::Comparison, m_origin);
    ControllerValues sent;
    // Cells without a value are left out of `sent`.
    for (const auto &[item, cell] : side)
        if (cell.value)
            sent.items[item] = *cell.value;
    r.sent = sent;
    if (file) {
        r.fileName = file->name;
        r.fileSha256 = file->sha256;
    }
    if (!controller) {
        r.result = RecordResult::NoAnswer;
    } else {
        r.readBack = *controller;
        for (const CompareRow &row : compareRows(side, *controller))
            if (row.differs)
                r.differing.push_back(row.item);
        r.result = r.differing.empty() ? RecordResult::Same : RecordResult::Differs;
    }
    keep(std::move(r));
}

void UnitRecording::recordReport(const std::optional<ControllerValues> &shown, bool saved,
                                 const RecordedFile &pdf, const QString &serial) {
    UnitRecord r = newRecord(RecordKind::Report, m_origin);
    r.readBack = shown;
    r.serial = serial;
    if (!shown)
        r.result = RecordResult::NoAnswer;
    else
        r.result = saved ? RecordResult::Saved : RecordResult::NotSaved;
    r.fileName = pdf.name;
    r.fileSha256 = pdf.sha256;
    keep(std::move(r));
}

std::optional<UnitRecord> UnitRecording::recordTest(const Plan &plan, const UnitRun &run,
                                                    const QString &portLocation) {
    std::vector<UnitRecord> records = testRecords(plan, run, m_origin, portLocation);
    // The test's own comes last, after the records it names.
    std::optional<UnitRecord> test;
    // The last record is copied before the loop moves them all away.
    if (!records.empty())
        test = records.back();
    // These go to the recorder directly, not through `keep`, so they keep the port and serial
    // `testRecords` gave them.
    for (UnitRecord &r : records)
        recorder().record(std::move(r));
    return test;
}

bool UnitRecording::flush(int msec) {
    // With no recorder made, nothing is pending and the flush succeeds.
    return !m_recorder || m_recorder->flush(msec);
}

} // namespace qmx
