#pragma once
// A unit's test certificate: what an end-of-line plan found on one unit, as a PDF a customer can
// read, in the house look of the commissioning report. It is made from the test's record, so the
// command line after a run, `history` and the History window make the same certificate, and its
// QR code holds the record's id, which finds the record again.
//
// Rendering needs a QGuiApplication (see pdf_sheet.h).

#include "language.h"
#include "output_file.h"
#include "unit_record.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qmx {

// The certificate of a test record (kind Test, with its steps) as the bytes of a PDF; empty for a
// record of any other kind.
QByteArray certificatePdf(const UnitRecord &record, Language l);

// "{serial}-{date}-{verdict}.pdf", e.g. "SN-0042-2026-12-14-PASS.pdf": the serial made safe for
// a file name (the port's name for a unit without one), the date the run ended in its own time
// zone, the verdict as PASS, FAIL, ERROR or ENDED-EARLY.
QString certificateFileName(const UnitRecord &record);

// A part of a file name from any text: letters, digits, "-", "_", "." and "+" kept, anything else
// (separators, blanks, control characters) made "_", no dot at its start, at most 64 characters.
QString fileNameSafe(const QString &text);

enum class CertificateFault {
    None,
    NotATest,   // the record is not a test's: there is nothing to certify
    FileFailed, // the file could not be written: problem says why
};

struct CertificateWrite {
    CertificateFault fault = CertificateFault::None;
    QString path; // the file written, or the path that could not be
    std::optional<FileProblem> problem;
    bool ok() const { return fault == CertificateFault::None; }
};

// Writes the certificate to `path` through the one door (a PDF there is replaced; a file of
// another kind only with Overwrite::AnyFile).
CertificateWrite writeCertificate(const UnitRecord &record, Language l, const QString &path,
                                  Overwrite overwrite = Overwrite::SameKind);

// Whether certificates can be written into `folder`, made first when it is not there: checked
// before a run, so that no unit is tested for a certificate that could not be kept.
std::optional<FileProblem> prepareCertificateFolder(const QString &folder);

// Writes it into `folder` under certificateFileName, or, when a file of that name is there
// already (an earlier run of the same unit that day), under the same name with "-2", "-3", ...
// before ".pdf": an earlier certificate is never replaced.
CertificateWrite writeCertificateInFolder(const UnitRecord &record, Language l,
                                          const QString &folder);

} // namespace qmx
