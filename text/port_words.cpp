/*
 * Puts serial port trouble into words. portAccessText groups refused ports by remedy, so each
 * remedy is stated once after the ports it covers. portErrorText turns an error's kind into a
 * sentence and adds the system's reason. portMapText lists every problem found in the port map
 * file, one per line.
 */
#include "port_words.h"

#include "common_texts.h"

#include <QCoreApplication>
#include <QStringList>

namespace qmx {

namespace {
// The representative problem's group and user fill every remedy; AskAdministrator and any value
// outside the enum share the last text.
QString remedyText(const PortAccessProblem &p, Language l) {
    switch (p.remedy) {
    case AccessRemedy::JoinGroup:
        return text(CommonText::PortJoinGroup, l).arg(p.group, p.user);
    case AccessRemedy::LogInAgain:
        return text(CommonText::PortLogInAgain, l).arg(p.group, p.user);
    case AccessRemedy::AskAdministrator:
        break;
    }
    return text(CommonText::PortAskAdministrator, l).arg(p.group, p.user);
}
} // namespace

QString portAccessText(const QList<PortAccessProblem> &problems, Language l) {
    QStringList blocks;
    // g.remedy is one PortAccessProblem that speaks for the whole group.
    for (const RemedyGroup &g : groupByRemedy(problems)) {
        QStringList lines;
        for (const PortAccessProblem &p : g.ports)
            lines << text(CommonText::PortRefused, l)
                         .arg(QStringLiteral("COM%1").arg(p.number), p.device, p.user);
        // Blocks are separated by a blank line: the ports' lines, then one remedy line.
        blocks << lines.join(u'\n') + u'\n' + remedyText(g.remedy, l);
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString portErrorText(const PortError &error, Language l) {
    CommonText kind = CommonText::PortErrorFailed;
    switch (error.kind()) {
    case PortError::Kind::Missing:
        kind = CommonText::PortErrorMissing;
        break;
    case PortError::Kind::Busy:
        // A busy port held by this very process gets its own text.
        kind = error.holderPid() == QCoreApplication::applicationPid()
                   ? CommonText::PortErrorBusyHere
                   : CommonText::PortErrorBusy;
        break;
    case PortError::Kind::Permission:
        kind = CommonText::PortErrorPermission;
        break;
    case PortError::Kind::Closed:
        kind = CommonText::PortErrorClosed;
        break;
    case PortError::Kind::Lost:
        kind = CommonText::PortErrorLost;
        break;
    case PortError::Kind::Ending:
        kind = CommonText::PortErrorEnding;
        break;
    case PortError::Kind::Failed:
        break;
    case PortError::Kind::HostUnknown:
        // Network kinds return at once, always with the reason as an argument. The serial kinds
        // only pick a key and share the reason handling below.
        return text(CommonText::PortErrorHostUnknown, l).arg(error.reason());
    case PortError::Kind::Refused:
        return text(CommonText::PortErrorRefused, l).arg(error.reason());
    case PortError::Kind::NoAnswer:
        return text(CommonText::PortErrorNoAnswer, l).arg(error.reason());
    case PortError::Kind::ClosedAtOnce:
        return text(CommonText::PortErrorClosedAtOnce, l).arg(error.reason());
    case PortError::Kind::NotRfc2217:
        return text(CommonText::PortErrorNotRfc2217, l).arg(error.reason());
    }
    // With no reason given, only the kind's sentence is returned.
    if (error.reason().isEmpty())
        return text(kind, l);
    return text(CommonText::PortErrorReason, l).arg(text(kind, l), error.reason());
}

QString portMapText(const PortMap &map, Language l) {
    QStringList lines;
    if (map.notAFile)
        lines << text(CommonText::PortMapNotAFile, l).arg(map.path);
    if (!map.readError.isEmpty())
        lines << text(CommonText::PortMapUnreadable, l).arg(map.path, map.readError);
    for (const PortMapLine &bad : map.unused)
        lines << text(CommonText::PortMapBadLine, l)
                     .arg(map.path, QString::number(bad.number), bad.text);
    // No problems give an empty string.
    return lines.join(u'\n');
}

} // namespace qmx
