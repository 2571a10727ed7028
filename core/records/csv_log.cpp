#include "csv_log.h"

#include <QFile>

namespace qmx {

CsvLog::CsvLog(QObject *parent) : QObject(parent) {}

CsvLog::~CsvLog() = default;

CsvLog::Start CsvLog::start(const QString &path) {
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
        QByteArray first = f.readLine(header.size() + 3);
        while (first.endsWith('\n') || first.endsWith('\r'))
            first.chop(1);
        if (first != header) {
            s.foreign = true;
            return s;
        }
        f.seek(size - 1);
        m_needsLineEnd = f.read(1) != "\n";
    } else {
        m_needsLineEnd = false;
        const QByteArray line = header + '\n';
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
