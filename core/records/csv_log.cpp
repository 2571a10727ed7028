#include "csv_log.h"

#include <QFile>
#include <QFileInfo>

namespace qmx {

QByteArray utf8ByteOrderMark() {
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

namespace {

// The first line of a file (at least as many bytes as a header line with a byte-order mark and
// CR LF) is this format's header, with or without a byte-order mark before it.
bool startsWithHeader(QByteArray first) {
    if (const qsizetype end = first.indexOf('\n'); end >= 0)
        first.truncate(end);
    if (first.endsWith('\r'))
        first.chop(1);
    if (first.startsWith(utf8ByteOrderMark()))
        first.remove(0, utf8ByteOrderMark().size());
    return first == csvHeader().toUtf8();
}

qint64 headerLineLimit() {
    return csvHeader().toUtf8().size() + utf8ByteOrderMark().size() + 2;
}

} // namespace

CsvLog::CsvLog(QObject *parent) : QObject(parent) {}

CsvLog::~CsvLog() = default;

CsvLog::Start CsvLog::examine(const QString &path) {
    Start s;
    // A missing file (or a link to one) is made by start(); nothing to look at yet.
    if (!QFileInfo::exists(path))
        return s;
    const FileRead r = readRegularFile(path, headerLineLimit());
    if (!r.ok()) {
        s.notRegular = r.notRegular;
        s.error = r.error;
        return s;
    }
    if (!r.bytes.isEmpty()) {
        s.foreign = !startsWithHeader(r.bytes);
        s.appends = !s.foreign;
    }
    return s;
}

CsvLog::Start CsvLog::start(const QString &path, NewFile newFile) {
    stop();
    Start s;
    FileAppend a = openRegularForAppend(path);
    if (!a.ok()) {
        s.notRegular = a.notRegular;
        s.error = a.error;
        return s;
    }
    QFile &f = *a.file;
    const QByteArray header = csvHeader().toUtf8();
    const qint64 size = f.size();
    if (size > 0) {
        // Rows go only under the header of this very format, never into someone else's file.
        f.seek(0);
        if (!startsWithHeader(f.read(headerLineLimit()))) {
            s.foreign = true;
            return s;
        }
        s.appends = true;
        f.seek(size - 1);
        m_needsLineEnd = f.read(1) != "\n";
    } else {
        m_needsLineEnd = false;
        const QByteArray line =
            (newFile == NewFile::WithByteOrderMark ? utf8ByteOrderMark() : QByteArray()) + header +
            '\n';
        if (f.write(line) != line.size()) {
            s.error = f.errorString();
            return s;
        }
    }
    m_file = std::move(a.file);
    m_path = path;
    m_rows = 0;
    emit changed();
    return s;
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
