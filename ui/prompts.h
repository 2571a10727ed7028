#pragma once
// The questions and notices that several operations put to the operator.

#include "language.h"
#include "port_access.h"
#include "port_words.h"
#include "prompter.h"

#include <QList>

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

} // namespace qmx
