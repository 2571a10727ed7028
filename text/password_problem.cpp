/*
 * Builds the message for an unusable password setting. Only the Refused source yields text: the
 * fault's sentence, which names the settings file, followed by the shared sentence that nothing
 * unlocks. Every other source gives an empty string.
 */
#include "password_problem.h"

#include "common_texts.h"

namespace qmx {

QString passwordSettingProblem(const ConfiguredPassword &c, Language l) {
    if (c.source != PasswordSource::Refused)
        return {};
    QString what;
    switch (c.fault) {
    case PasswordSettingFault::Unreadable:
        what = text(CommonText::PasswordUnreadable, l).arg(c.settingsFile, c.detail);
        break;
    case PasswordSettingFault::NotAFile:
        what = text(CommonText::PasswordNotAFile, l).arg(c.settingsFile);
        break;
    case PasswordSettingFault::NoRecord:
        what = text(CommonText::PasswordNoRecord, l).arg(c.settingsFile);
        break;
    case PasswordSettingFault::Malformed:
    // A Refused setting with no fault recorded reads like a malformed one.
    case PasswordSettingFault::None:
        what = text(CommonText::PasswordMalformed, l).arg(c.settingsFile);
        break;
    }
    return what + text(CommonText::PasswordNothingUnlocks, l);
}

} // namespace qmx
