#pragma once
// The questions and notices that several operations put to the operator.

#include "file_access.h"
#include "language.h"
#include "output_file.h"
#include "port_access.h"
#include "port_words.h"
#include "prompter.h"

#include <QList>

#include <functional>
#include <optional>

namespace qmx {

// "确实要写入？" before every write; true for OK.
bool confirmWrite(Prompter &prompter, Language l);
// "通讯失败！" with Retry and Cancel after three unconfirmed tries; true for Retry.
bool retryAfterFailures(Prompter &prompter, Language l);
// "无有效串行通讯口！": no usable port, or the chosen one would not open.
void showNoPortWarning(Prompter &prompter, Language l);
// "控制器没反应或数据传输错误!": a command or read without a usable answer.
void showNoResponse(Prompter &prompter, Language l);

// One message for all the problems; nothing when there are none.
void showPortAccessWarning(Prompter &prompter, Language l,
                           const QList<PortAccessProblem> &problems);

// The window's side of a file of another kind in the way: the operator's yes is the command
// line's --force. `write` is tried as it is; when it meets a file of another kind, the operator is
// asked whether to replace it and, on yes, it is tried again with Overwrite::AnyFile.
struct AskedWrite {
    std::optional<FileProblem> problem; // why nothing was written
    bool declined = false;              // the operator kept the file of another kind
    bool ok() const { return !problem; }
};
AskedWrite writeAskingToReplace(Prompter &prompter, Language l, const QString &path,
                                const QString &title,
                                const std::function<std::optional<FileProblem>(Overwrite)> &write);
// The same, and a file not written (other than by the operator's no) said with `cannot`, whose %1
// is the file and %2 why. True when the file was written.
bool writeTellingWhyNot(Prompter &prompter, Language l, const QString &path, const QString &title,
                        const QString &cannot,
                        const std::function<std::optional<FileProblem>(Overwrite)> &write);

} // namespace qmx
