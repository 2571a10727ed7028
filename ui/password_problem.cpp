/*
 * Puts into words why the password settings file was refused, then adds the sentence that nothing
 * unlocks the voltage corrections. Any source other than Refused gives an empty string.
 */
#include "password_problem.h"

#include "texts.h"

namespace qmx {

QString passwordSettingProblem(const ConfiguredPassword &c, Language l) {
    if (c.source != PasswordSource::Refused)
        return {};
    QString what;
    switch (c.fault) {
    case PasswordSettingFault::Unreadable:
        what = text(Text::PasswordUnreadable, l).arg(c.settingsFile, c.detail);
        break;
    case PasswordSettingFault::NotAFile:
        what = text(Text::PasswordNotAFile, l).arg(c.settingsFile);
        break;
    case PasswordSettingFault::NoRecord:
        what = text(Text::PasswordNoRecord, l).arg(c.settingsFile);
        break;
    case PasswordSettingFault::Malformed:
    // A Refused setting that carries no fault is worded the same as a malformed record.
    case PasswordSettingFault::None:
        what = text(Text::PasswordMalformed, l).arg(c.settingsFile);
        break;
    }
    // The Chinese consequence starts with a line break and the English one with a blank, so plain
    // appending suits both languages.
    return what + text(Text::PasswordNothingUnlocks, l);
}

} // namespace qmx
