#include "csv_log.h"

#include <QFile>

namespace qmx {

QByteArray utf8ByteOrderMark() {
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

namespace {

// The first line of a file (at least as many bytes as a header line with a byte-order mark and
// CR LF) is this format's header, with or without a byte-order mark before it.
bool startsWithHeader(const QByteArray &head) {
    return firstLineOf(head) == csvHeader().toUtf8();
}

qint64 headerLineLimit() {
    return csvHeader().toUtf8().size() + utf8ByteOrderMark().size() + 2;
}

} // namespace

CsvLog::CsvLog(QObject *parent) : QObject(parent) {}

CsvLog::~CsvLog() = default;

OutputKind readingsLogKind() {
    return {FileKind::ReadingsLog, headerLineLimit(), startsWithHeader};
}

CsvLog::Start CsvLog::examine(const QString &path) {
    const OutputCheck c = examineOutput(path, readingsLogKind());
    return {c.problem, c.exists && !c.empty};
}

CsvLog::Start CsvLog::start(const QString &path, NewFile newFile, Overwrite overwrite) {
    stop();
    const QByteArray header =
        (newFile == NewFile::WithByteOrderMark ? utf8ByteOrderMark() : QByteArray()) +
        csvHeader().toUtf8() + '\n';
    FileAppend a = openOutputForAppend(path, readingsLogKind(), header, overwrite);
    if (!a.ok())
        return {a.problem, false};
    QFile &f = *a.file;
    // A row cut off before our time ends without a line end; the next row starts on a line of
    // its own.
    const qint64 size = f.size();
    m_needsLineEnd = size > 0 && f.seek(size - 1) && f.read(1) != "\n";
    m_file = std::move(a.file);
    m_path = path;
    m_rows = 0;
    emit changed();
    return {std::nullopt, a.appends};
}

void CsvLog::stop() {
    if (!m_file)
        return;
    m_file.reset();
    emit changed();
}

void CsvLog::append(const ReadingRow &row) {
    if (!m_file)
        return;
    QByteArray line = csvRow(row).toUtf8() + '\n';
    if (m_needsLineEnd)
        line.prepend('\n');
    // One write of the whole row to an unbuffered file: it reaches the system now, as a whole.
    const qint64 before = m_file->size();
    qint64 n = m_file->write(line);
    // A write cut short (a disk that filled up) tells its reason only when the rest is tried.
    if (n >= 0 && n < line.size()) {
        const qint64 rest = m_file->write(line.mid(n));
        n = rest < 0 ? rest : n + rest;
    }
    if (n != line.size()) {
        const QString why = m_file->errorString();
        // The part of the row that got in would read as data: the file goes back to its last
        // whole row.
        m_file->resize(before);
        m_file.reset();
        emit changed();
        emit failed(m_path, why);
        return;
    }
    m_needsLineEnd = false;
    ++m_rows;
    emit changed();
}

} // namespace qmx
