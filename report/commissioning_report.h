#pragma once
// The commissioning report: what the controller holds (parameters, corrections, version), one
// live sample with its lamps, the link counters and the recent voltage trend, as a PDF in the
// interface's language. The read and the rendering are plain functions without dialogs, so that
// the window and the command line make the same report.
//
// Rendering needs a QGuiApplication (fonts come from the platform's font database): a program
// without windows creates one on the "offscreen" platform, e.g. with QT_QPA_PLATFORM=offscreen
// set before QGuiApplication is made. Chinese texts need a CJK font (fonts-noto-cjk).

#include "controller_values.h"
#include "language.h"
#include "link.h"
#include "reading_row.h"
#include "trend_history.h"
#include "wire_log.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <deque>
#include <optional>

namespace qmx {

struct ReportHeader {
    QString site;
    QString serial; // the unit's serial number
    QString engineer;
};

struct ReportData {
    ReportHeader header;
    QDateTime time;          // when the controller was read
    QString port;            // "COM3"
    QString toolVersion;     // "1.2"
    ControllerValues values; // parameters and, when read, corrections, by item
    ReadingRow sample;       // one live sample; what did not come stays empty
    LinkCounters counters;
    std::deque<TrendSample> trend; // no picture when it holds no reading
    TrendLimits limits;            // drawn across the picture
};

struct ReportRead {
    std::optional<ControllerValues> values; // nullopt: the read failed at failedAt
    Func failedAt = Func::ReadOptions;
    ReadFault fault = ReadFault::NoReply; // what came instead of its reply
    ReadingRow sample;
    Connection on = 0; // the port's connection it was read on: the values are that unit's
};

// Reads the parameters and corrections (functions 1, 3, 5) and then one live sample in the
// sampling cycle's order (10, 11, 4, 12), each reply judged by the link's decoders. Run it while
// holding the link (Link::runExclusive). Port failures throw PortError.
ReportRead readForReport(Link &link);

// Everything the report shows, from a successful read (read.values set) and what the caller
// knows: the header, the port ("COM3"), the tool's version, the wire log's counters (of a WireLog
// made on the link before the read, so that they include it) and the trend, which may be empty.
// The trend's limit lines are the limits the controller holds.
ReportData makeReportData(const ReportRead &read, const ReportHeader &header, const QString &port,
                          const QString &toolVersion, const LinkCounters &counters,
                          const std::deque<TrendSample> &trend);

// The report as the bytes of a PDF file.
QByteArray reportPdf(const ReportData &data, Language l);

} // namespace qmx
