/*
 * Holds the window's texts and the command line's texts, each key with its Chinese and its English
 * wording. text() finds a key's row by the key's numeric value and picks the column by language. A
 * compile-time check ties each row's position to its key, so a key added to Text needs its row at
 * the matching place here. Callers fill the %1, %2 and further placeholders with QString::arg.
 * sentences() joins two finished texts in the way each language separates sentences.
 */
#include "texts.h"

#include <array>

namespace qmx {

namespace {
// One row per key. The key is stored only so that everyKeyInItsRow can check the row's position;
// text() never reads it and finds the row by its index alone.
struct Row {
    // Must equal the row's index in rows. For example, CommFail is the first row, so its value
    // must be 0, and WriteErrorTitle's must be 1.
    Text key;
    // A null-terminated UTF-16 literal. When several adjacent literals stand in one row, as in
    // CliUsage, the compiler joins them into one string. Chinese texts use full-width punctuation
    // such as "：" and "“”", with no blanks between sentences. A "\n" or "\r" inside a text is a
    // line break the message shows.
    const char16_t *zh;
    // Placeholders are filled by number, not by position. The two columns may therefore order them
    // differently: ReadFieldRefused's English puts %2 before %1, and PortJoinGroup uses %2 before
    // %1 and uses %1 twice in both languages. A caller passes the values in number order whatever
    // the wording. Some English texts begin with a blank where the Chinese begins with a line
    // break, as PasswordNothingUnlocks does, so that callers can append them directly. Dialog
    // filters are written as description and pattern pairs separated by "|".
    const char16_t *en;
};

// clang-format off
constexpr auto rows = std::to_array<Row>({
    {Text::CommFail,          u"通讯失败！",                      u"Communication fail！"},
    {Text::WriteErrorTitle,   u"写入错误",                        u"Write error"},
    {Text::NoPort,            u"无有效串行通讯口！",              u"Please check Commuication port!"},
    {Text::NoPortTitle,       u"警  告",                          u"Warning"},
    {Text::NoPortEntry,       u"无效",                            u"none"},
    {Text::NoResponse,        u"警告!       \r控制器没反应或数据传输错误!",
                              u"Warning!       \rNo respond or data tranfer error!"},
    {Text::NoResponseTitle,   u"告警",                            u"warning"},
    {Text::WriteConfirm,      u"确实要写入？",                    u"Really write?"},
    {Text::WriteConfirmTitle, u"写入参数",                        u"write parameters"},
    {Text::ExitConfirm,       u"确实要退出测试软件吗？",          u"Really exit？"},
    {Text::ExitTitle,         u"退出",                            u"exit"},
    {Text::WriteProgress,     u"写入已完成 %1%",                  u"finishing %1%"},
    {Text::WriteProgressDone, u"已完成 %1%",                      u"已完成 %1%"},
    {Text::ValueRefused,      u"无法写入：%1的值“%2”不是%3到%4之间的整数。",
                              u"Cannot write: %1 holds \"%2\", which is not a whole number from %3 to %4."},
    {Text::NothingSent,       u"未发送任何数据。",                u"Nothing was sent."},
    {Text::WriteStoppedAfter, u"写入在此项停止，此项及后面的项未发送。已写入：%1。",
                              u"The write stopped at this item; it and the later items were not sent. Already written: %1."},
    {Text::NoItemWritten,     u"无",                              u"none"},
    {Text::ReadFieldRefused,  u"读入失败：控制器返回的%1为%2，不在%3到%4之间。页面未作任何改动。",
                              u"Read failed: the controller returned %2 for %1, which is not from %3 to %4. Nothing on the page was changed."},
    {Text::ReadFieldTooLarge, u"读入失败：控制器返回的%1为32768或更大的数值。页面未作任何改动。",
                              u"Read failed: the controller returned a value of 32768 or more for %1. Nothing on the page was changed."},
    {Text::PortAccessTitle,   u"串口权限",                        u"Serial port permission"},
    {Text::PortRefused,       u"串口 %1（%2）存在，但用户 %3 无权打开。",
                              u"%1 (%2) is there, but user %3 may not open it."},
    {Text::PortJoinGroup,     u"请把用户 %2 加入设备所属的组“%1”，然后注销并重新登录：\n    sudo usermod -aG %1 %2",
                              u"Add user %2 to the group \"%1\" that owns the device, then log out and log in again:\n    sudo usermod -aG %1 %2"},
    {Text::PortLogInAgain,    u"用户 %2 已加入组“%1”，但本次登录早于此：请注销并重新登录。",
                              u"User %2 is already in the group \"%1\", but this session began before that: log out and log in again."},
    {Text::PortAskAdministrator, u"设备的所有者和所属的组“%1”都不给用户 %2 读写权限：请管理员把该设备交给“dialout”等组并设权限 0660，再把用户加入该组。",
                              u"The device's owner and its group \"%1\" do not let user %2 read and write it: ask the administrator to give the device to a group such as \"dialout\" with mode 0660 and to add the user to that group."},
    {Text::PortOpenTip,       u"串行口 %1 已打开",                u"Serial port %1 open"},
    {Text::PortNoneTip,       u"没有打开的串行口：显示的数值不是来自控制器",
                              u"No serial port open: the values shown do not come from the controller"},
    {Text::PortLostTip,       u"串行口 %1 连接已断开，请在参数设置页重新选择串行口",
                              u"Serial port %1 lost: the line went away; choose the port again on the parameter page"},
    {Text::PortErrorMissing,  u"设备不存在",                      u"no such device"},
    {Text::PortErrorBusy,     u"设备正被其他程序使用",            u"the device is in use by another program"},
    {Text::PortErrorPermission, u"此用户无权打开该设备",          u"this user may not open the device"},
    {Text::PortErrorClosed,   u"串行口未打开",                    u"the port is not open"},
    {Text::PortErrorLost,     u"连接已断开（转换器被拔出？）",    u"the line went away (adapter unplugged?)"},
    {Text::PortErrorFailed,   u"串行口操作失败",                  u"the port failed"},
    {Text::PortErrorEnding,   u"程序正在退出",                    u"the program is ending"},
    {Text::PortErrorReason,   u"%1：%2",                          u"%1: %2"},
    {Text::ConfigErrorTitle,  u"错误",                            u"Error"},
    {Text::ConfigWrongFile,   u"载入错误的文件！        ",        u"载入错误的文件！        "},
    {Text::ConfigSaveRefused, u"无法保存配置：%1的值“%2”不是%3到%4之间的整数。文件未保存。",
                              u"Cannot save the configuration: %1 holds \"%2\", which is not a whole number from %3 to %4. Nothing was saved."},
    {Text::ConfigTooShort,    u"载入失败：文件太短，第%1项（%2）不完整。页面未作任何改动。",
                              u"Load failed: the file is too short, field %1 (%2) is incomplete. Nothing was changed."},
    {Text::ConfigNotFiveDigits, u"载入失败：第%1项（%2）为“%3”，不是五位数字。页面未作任何改动。",
                              u"Load failed: field %1 (%2) reads \"%3\", which is not five digits. Nothing was changed."},
    {Text::ConfigOutOfRange,  u"载入失败：第%1项（%2）为“%3”，不在%4到%5之间。页面未作任何改动。",
                              u"Load failed: field %1 (%2) reads \"%3\", which is not from %4 to %5. Nothing was changed."},
    {Text::ConfigCannotSave,  u"无法保存配置文件“%1”：%2。原有文件未改动。",
                              u"Cannot save the configuration file \"%1\": %2. Any existing file was left unchanged."},
    {Text::ConfigCannotRead,  u"无法读取配置文件“%1”：%2。页面未作任何改动。",
                              u"Cannot read the configuration file \"%1\": %2. Nothing was changed."},
    {Text::ConfigLoaded,      u"配置已载入参数页面。文件中的六个电压修正值未被采用，修正值框保持原值。",
                              u"The configuration was loaded into the parameter page. The six voltage corrections in the file were not applied; the correction boxes keep their values."},
    {Text::ConfigLoadedTitle, u"载入配置",                        u"Load config"},
    {Text::NotRegularFolder,  u"它是文件夹，不是普通文件",        u"it is a folder, not a regular file"},
    {Text::NotRegularPipe,    u"它是管道（FIFO），不是普通文件",  u"it is a named pipe (FIFO), not a regular file"},
    {Text::NotRegularDevice,  u"它是设备，不是普通文件",          u"it is a device, not a regular file"},
    {Text::NotRegularSocket,  u"它是套接字，不是普通文件",        u"it is a socket, not a regular file"},
    {Text::NotRegularOther,   u"它不是普通文件",                  u"it is not a regular file"},
    {Text::PasswordUnreadable, u"无法读取口令设置文件 %1（%2）。",
                              u"The password settings file %1 cannot be read (%2)."},
    {Text::PasswordNotAFile,  u"口令设置文件 %1 不是普通文件。",
                              u"The password settings file %1 is not a regular file."},
    {Text::PasswordNoRecord,  u"口令设置文件 %1 的 [login] 组中没有 password 项。",
                              u"The password settings file %1 has no \"password\" line in its [login] group."},
    {Text::PasswordMalformed, u"口令设置文件 %1 中的 password 项不是有效的口令记录。",
                              u"The \"password\" line of %1 is not a valid password record."},
    // A Chinese line has no blanks to wrap at: the consequence goes on a line of its own.
    {Text::PasswordNothingUnlocks, u"\n任何口令都不能解锁电压修正。",
                              u" No password unlocks the voltage corrections."},
    {Text::MenuTools,         u"工具",                            u"Tools"},
    {Text::CliUsage,
     u"用法：qmx920-cli 命令 [选项]\n"
     u"在串行口上读入、写入、比较、监视和操作 QMX920 控制器，可同时操作多台。\n"
     u"\n"
     u"命令：\n"
     u"  ports                      COM1 至 COM17：设备路径、是否存在、能否打开（及原因）\n"
     u"  read --com 列表 [-o 文件.Qcf]\n"
     u"                             读入第 1-19 项和六个修正值；-o 存为与窗口相同的 .Qcf 文件\n"
     u"  write --com 列表 文件.Qcf [--no-backup] [--no-verify] [--corrections] [--retries N]\n"
     u"                             按窗口的方式写入十一项参数，写前备份，写后读回核对\n"
     u"  diff --com 列表 文件.Qcf [--corrections]\n"
     u"                             逐项比较文件和控制器\n"
     u"  monitor --com 列表 [--count K | --seconds S] [--csv 文件|-]\n"
     u"                             每个采样周期输出一行或一条 CSV 记录\n"
     u"  command --com 列表 close1|close2|auto|manual\n"
     u"                             切换命令：1#合闸、2#合闸、自动、手动\n"
     u"  report --com 列表 -o 文件.pdf [--site 现场] [--serial 序列号] [--engineer 工程师]\n"
     u"                             读入控制器，写出与窗口相同的调试报告（PDF）\n"
     u"\n"
     u"选项：\n"
     u"  --com 列表             一个串行口（3）、一组（1,3,5）或一段（1-8）；多个串行口同时进行\n"
     u"  -o, --output 文件      read、report：存入该文件；多个串行口时文件名须含 {com}\n"
     u"  --site、--serial、--engineer 文本\n"
     u"                         report：报告抬头的现场、设备序列号和工程师\n"
     u"  --json                 每个串行口每次操作输出一个 JSON 对象（monitor：每个周期一个）\n"
     u"  --no-backup            write：不保存备份（优先级和发电机开机输出仍先从控制器读入）\n"
     u"  --no-verify            write：写后不读回核对\n"
     u"  --corrections          write、diff：也包括文件中的六个修正值（write 需要修正值口令，\n"
     u"                         从终端不回显读入，或从标准输入读入一行）\n"
     u"  --retries N            write：一项三次尝试均未确认后，再试 N 轮，每轮三次（默认 0，最多 10）\n"
     u"  --count K              monitor：K 个周期后结束\n"
     u"  --seconds S            monitor：S 秒后结束（默认按 Ctrl+C 结束）\n"
     u"  --csv 文件|-           monitor：把 CSV 记录追加到文件（新文件先写表头）；- 为标准输出\n"
     u"  --lang zh|en           信息的语言（默认按系统区域设置）\n"
     u"  -h, --help             显示本说明\n"
     u"  --version              显示版本\n"
     u"\n"
     u"退出状态：0 全部正常；1 有差异；2 用法错误或文件无法载入；3 无应答、串行口不存在或出错。\n"
     u"多个串行口时取最大值。\n",
     u"Usage: qmx920-cli COMMAND [OPTIONS]\n"
     u"Reads, writes, compares, watches and switches QMX920 controllers on serial ports, several\n"
     u"at once.\n"
     u"\n"
     u"Commands:\n"
     u"  ports                      COM1 to COM17: device path, present, openable (and why not)\n"
     u"  read --com LIST [-o FILE.Qcf]\n"
     u"                             items 1-19 and the six corrections; -o saves them as the\n"
     u"                             window's .Qcf file\n"
     u"  write --com LIST FILE.Qcf [--no-backup] [--no-verify] [--corrections] [--retries N]\n"
     u"                             writes the eleven parameters as the window does, with a\n"
     u"                             backup before and a read-back after\n"
     u"  diff --com LIST FILE.Qcf [--corrections]\n"
     u"                             file against controller, item by item\n"
     u"  monitor --com LIST [--count K | --seconds S] [--csv FILE|-]\n"
     u"                             one line or CSV row per sampling tick\n"
     u"  command --com LIST close1|close2|auto|manual\n"
     u"                             a switching command: close onto 1# or 2#, automatic, manual\n"
     u"  report --com LIST -o FILE.pdf [--site S] [--serial S] [--engineer S]\n"
     u"                             reads the controller and writes the window's commissioning\n"
     u"                             report (PDF)\n"
     u"\n"
     u"Options:\n"
     u"  --com LIST             one port (3), a list (1,3,5) or a range (1-8); several ports run\n"
     u"                         at once\n"
     u"  -o, --output FILE      read, report: save to FILE; with several ports FILE must contain\n"
     u"                         {com}\n"
     u"  --site, --serial, --engineer TEXT\n"
     u"                         report: the site, the unit's serial number and the engineer in\n"
     u"                         the report's header\n"
     u"  --json                 one JSON object per port and operation (monitor: per tick)\n"
     u"  --no-backup            write: keep no backup (the priority and the generator contact are\n"
     u"                         still read from the controller first)\n"
     u"  --no-verify            write: no read-back afterwards\n"
     u"  --corrections          write, diff: the six corrections of the file too (write asks for\n"
     u"                         the correction password: from the terminal without echo, or one\n"
     u"                         line of standard input)\n"
     u"  --retries N            write: after three unconfirmed tries of an item, N more series of\n"
     u"                         three (default 0, at most 10)\n"
     u"  --count K              monitor: stop after K ticks\n"
     u"  --seconds S            monitor: stop after S seconds (default: at Ctrl+C)\n"
     u"  --csv FILE|-           monitor: append CSV rows to FILE (a header first in a new file);\n"
     u"                         - for standard output\n"
     u"  --lang zh|en           language of the messages (default from the locale)\n"
     u"  -h, --help             this text\n"
     u"  --version              the version\n"
     u"\n"
     u"Exit status: 0 all good; 1 a difference; 2 usage error or a file that does not load;\n"
     u"3 no reply, port missing or port error. With several ports the highest wins.\n"},
    {Text::CliUsageHint,      u"用法见 qmx920-cli --help。",     u"See qmx920-cli --help."},
    {Text::CliNoCommand,      u"缺少命令：ports、read、write、diff、monitor、command 或 report。",
                              u"No command given: ports, read, write, diff, monitor, command or report."},
    {Text::CliUnknownCommand, u"未知命令“%1”。",                 u"Unknown command \"%1\"."},
    {Text::CliUnknownOption,  u"命令 %2 没有选项“%1”。",         u"The command %2 has no option \"%1\"."},
    {Text::CliMissingValue,   u"选项 %1 后面缺少值。",           u"The option %1 needs a value."},
    {Text::CliBadPortList,    u"“%1”不是串行口列表：应为一个号码（3）、一组（1,3,5）或一段（1-8），号码为 1 到 255。",
                              u"\"%1\" is not a port list: give one number (3), a list (1,3,5) or a range (1-8), numbers from 1 to 255."},
    {Text::CliPortTwice,      u"%1 在列表中出现了两次。",         u"%1 is named twice."},
    {Text::CliNeedsPorts,     u"命令 %1 需要 --com 列表。",       u"The command %1 needs --com LIST."},
    {Text::CliNeedsFile,      u"命令 %1 需要一个 .Qcf 文件。",    u"The command %1 needs a .Qcf file."},
    {Text::CliExtraArgument,  u"多余的参数“%1”。",               u"Unexpected argument \"%1\"."},
    {Text::CliBadNumber,      u"选项 %1 的值“%2”不是 %3 到 %4 之间的整数。",
                              u"The option %1 takes a whole number from %3 to %4, not \"%2\"."},
    {Text::CliCountOrSeconds, u"--count 和 --seconds 只能选一个。",
                              u"Give either --count or --seconds, not both."},
    {Text::CliBadLanguage,    u"--lang 只能是 zh 或 en，不能是“%1”。",
                              u"--lang takes zh or en, not \"%1\"."},
    {Text::CliBadSwitching,   u"“%1”不是切换命令：应为 close1、close2、auto 或 manual。",
                              u"\"%1\" is not a switching command: give close1, close2, auto or manual."},
    {Text::CliOutputPerPort,  u"多个串行口时，-o 的文件名须含 {com}，每个串行口一个文件（例如 unit-{com}.Qcf）。",
                              u"With several ports the name given to -o must contain {com}, for one file per port (unit-{com}.Qcf)."},
    {Text::CliFileRefused,    u"%1：%2",                         u"%1: %2"},
    {Text::CliPasswordPrompt, u"修正值口令：",                   u"Correction password: "},
    {Text::CliPasswordWrong,  u"口令错误：不写入修正值。未发送任何数据。",
                              u"Wrong password: the corrections are not written. Nothing was sent."},
    {Text::CliPasswordMissing, u"标准输入没有提供口令。未发送任何数据。",
                              u"No password on standard input. Nothing was sent."},
    {Text::CliPortNoDevice,   u"%1 错误：没有设备对应此串行口（可用链接 %2 指定）。",
                              u"%1 error: no device is mapped to this port (a link %2 maps one)."},
    {Text::CliPortCannotOpen, u"%1 错误：无法打开 %2：%3",       u"%1 error: cannot open %2: %3"},
    {Text::CliPortLost,       u"%1 错误：串行口出错（%2）。",     u"%1 error: the port failed (%2)."},
    {Text::CliNoReply,        u"%1 错误：功能 %2 没有可用的应答（控制器没反应或数据传输错误）。",
                              u"%1 error: no usable reply to function %2 (no answer, or a damaged one)."},
    {Text::CliReadDone,       u"%1 正常：读入 %2 个数值",         u"%1 ok: read %2 values"},
    {Text::CliReadSaved,      u"%1 正常：读入 %2 个数值，已存入 %3",
                              u"%1 ok: read %2 values, saved to %3"},
    {Text::CliReadNotSaved,   u"%1 错误：%2",                     u"%1 error: %2"},
    {Text::CliReportSaved,    u"%1 正常：调试报告已存入 %2",      u"%1 ok: commissioning report saved to %2"},
    {Text::CliReportNeedsOutput, u"命令 report 需要 -o 文件.pdf。", u"The command report needs -o FILE.pdf."},
    {Text::CliReadRefused,    u"%1 错误：控制器返回的%2为%3，不在%4到%5之间，无法存入配置文件。",
                              u"%1 error: the controller returned %3 for %2, which is not from %4 to %5: it cannot go into a configuration file."},
    {Text::CliReadTooLarge,   u"%1 错误：控制器返回的%2为32768或更大的数值，无法存入配置文件。",
                              u"%1 error: the controller returned a value of 32768 or more for %2: it cannot go into a configuration file."},
    {Text::CliValue,          u"%1 第%2项 %3：%4",                u"%1 item %2 %3: %4"},
    {Text::CliWriteVerified,  u"%1 正常：已写入 %2 项，读回核对一致",
                              u"%1 ok: wrote %2 items, verified"},
    {Text::CliWriteUnchecked, u"%1 正常：已写入 %2 项，未读回核对",
                              u"%1 ok: wrote %2 items, not read back"},
    {Text::CliWriteDiffers,   u"%1 有差异：已写入 %2 项，但控制器保存的数值有 %3 项不同",
                              u"%1 differs: wrote %2 items, but the controller holds other values for %3"},
    {Text::CliWriteHeld,      u"%1 第%2项 %3：写入 %4，控制器保存 %5",
                              u"%1 item %2 %3: sent %4, the controller holds %5"},
    {Text::CliWriteNotCarried, u"%1 第%2项 %3：写入 %4，读回的应答中没有此项",
                              u"%1 item %2 %3: sent %4, not in the controller's reply"},
    {Text::CliWriteNotVerified, u"%1 错误：已写入 %2 项，但读回时没有可用的应答，无法核对",
                              u"%1 error: wrote %2 items, but the read-back got no usable reply: not verified"},
    {Text::CliWriteStopped,   u"%1 错误：第%2项 %3 尝试 %4 次均未确认，写入停止。已写入：%5。未写入：%6。",
                              u"%1 error: item %2 %3 was not confirmed in %4 tries; the write stopped. Written: %5. Not written: %6."},
    {Text::CliWriteNoBackup,  u"%1 错误：写入前读入控制器时，功能 %2 没有可用的应答。未写入任何数据。",
                              u"%1 error: no usable reply to function %2 when reading the controller before the write. Nothing was written."},
    {Text::CliWriteBackupNotKept, u"%1 错误：备份无法保存（%2）。未写入任何数据。",
                              u"%1 error: the backup could not be kept (%2). Nothing was written."},
    {Text::CliWritePortFailed, u"%1 错误：写入时串行口出错。已写入：%2。",
                              u"%1 error: the port failed during the write. Written: %2."},
    {Text::CliWriteInterrupted, u"%1 错误：写入被中断。已写入：%2。未写入：%3。",
                              u"%1 error: the write was interrupted. Written: %2. Not written: %3."},
    {Text::CliBackupKept,     u"%1 备份：%2",                     u"%1 backup: %2"},
    {Text::CliDiffSame,       u"%1 正常：控制器的 %2 个数值与 %3 相同",
                              u"%1 ok: the controller holds the %2 values of %3"},
    {Text::CliDiffDiffers,    u"%1 有差异：%3 个数值中有 %2 个与 %4 不同",
                              u"%1 differs: %2 of %3 values differ from %4"},
    {Text::CliDiffItem,       u"%1 第%2项 %3：文件 %4，控制器 %5",
                              u"%1 item %2 %3: file %4, controller %5"},
    {Text::CliCommandConfirmed, u"%1 正常：命令 %2 已确认",       u"%1 ok: %2 confirmed"},
    {Text::CliCommandNotConfirmed, u"%1 错误：命令 %2 未确认（控制器没反应或数据传输错误）",
                              u"%1 error: %2 not confirmed (no answer, or a damaged one)"},
    {Text::CliPortUsable,     u"%1 %2：存在，可以打开",          u"%1 %2: present, opens"},
    {Text::CliPortAbsent,     u"%1 %2：不存在",                  u"%1 %2: not present"},
    {Text::CliPortRefused,    u"%1 %2：存在，但无权打开（见下）", u"%1 %2: present, refused to this user (see below)"},
    {Text::CliPortNotOpened,  u"%1 %2：存在，无法打开：%3",      u"%1 %2: present, does not open: %3"},
    {Text::CliProgress,       u"%1 第 %2/%3 项：%4",              u"%1 item %2 of %3: %4"},
    {Text::CliMonitorSources, u"%1 %2 I路 %3 V 合闸 %4 V；II路 %5 V 合闸 %6 V",
                              u"%1 %2 source I %3 V closing %4 V; source II %5 V closing %6 V"},
    {Text::CliMonitorDelays,  u"；延时 %1 s",                    u"; delays %1 s"},
    {Text::CliMonitorCorrections, u"；修正值 %1",                u"; corrections %1"},
    {Text::CliMonitorStatus,  u"；状态 %1",                      u"; status %1"},
    {Text::CliMonitorVersion, u"；版本 %1",                      u"; version %1"},
    {Text::CliMonitorEnd,     u"%1：%2 个采样周期，其中 %3 个没有任何应答",
                              u"%1: %2 ticks, %3 of them without any reply"},
    {Text::CliCsvCannotOpen,  u"无法打开 CSV 文件“%1”：%2。",     u"Cannot open the CSV file \"%1\": %2."},
    {Text::WriteWithoutBackup, u"写入前未能备份控制器中现有的数值（控制器没有有效应答，或备份文件无法保存）。\n仍要在没有备份的情况下写入吗？",
                              u"No backup could be made of the values the controller holds now (no usable answer from the controller, or the backup file could not be saved).\nWrite without a backup?"},
    {Text::HiddenItemsUnreadable, u"写入前未能读取控制器中现有的数值。优先级和发电机开机输出不在本页显示，也未从该控制器读入，写入时必须保留控制器中的值，因此未发送任何数据。请先从控制器读入参数。",
                              u"The values the controller holds now could not be read before the write. The priority and the generator-start contact, which this page does not show, were not read from this controller and must keep the controller's values, so nothing was sent. Read the parameters from the controller first."},
    {Text::WriteCheckTitle,   u"写入校验",                        u"Write check"},
    {Text::WriteDiffers,      u"写入后读回，控制器中保存的数值与写入的不同：",
                              u"The controller holds other values than were sent:"},
    {Text::DifferenceLine,    u"%1：写入 %2，控制器中为 %3",      u"%1: sent %2, the controller holds %3"},
    {Text::DifferenceNotRead, u"%1：写入 %2，读回中没有此项",     u"%1: sent %2, not in the read-back"},
    {Text::WriteNotVerified,  u"各项均已写入并经控制器确认，但写入后的读回没有得到有效应答：已写入，未校验。",
                              u"Every item was written and confirmed by the controller, but the read-back after the write got no usable answer: written, not verified."},
    {Text::ReadBackPortFailed, u"各项均已写入并经控制器确认，但读回时串行口失效：已写入，未校验。",
                              u"Every item was written and confirmed by the controller, but the serial port failed during the read-back: written, not verified."},
    {Text::WriteCancelledAt,  u"写入在“%1”处取消。",              u"The write was cancelled at %1."},
    {Text::WritePortFailed,   u"串行口失效，写入中断。",          u"The serial port failed; the write stopped."},
    {Text::WriteStoppedHere,  u"写入在此项停止。",                u"The write stopped at this item."},
    {Text::WrittenAndNot,     u"已写入并经控制器确认：%1。未写入：%2。",
                              u"Written and confirmed by the controller: %1. Not written: %2."},
    {Text::RestoreOffer,      u"要把写入前的备份（%1）写回控制器吗？",
                              u"Write the backup taken before this write (%1) back to the controller?"},
    {Text::RestoreVerified,   u"备份已写回，控制器中的数值与备份一致。",
                              u"The backup was written back; the controller holds the backup's values."},
    {Text::RestoreUnchecked,  u"备份已写回并经控制器确认（未读回校验）。",
                              u"The backup was written back and confirmed by the controller (not read back)."},
    {Text::WriteVerifiedNote, u"已写入并校验 %1",                 u"Written and verified %1"},
    {Text::WriteUncheckedNote, u"已写入，未校验 %1",              u"Written, not verified %1"},
    {Text::MenuCompare,       u"与控制器比较",                    u"Compare with controller"},
    {Text::MenuCompareFile,   u"文件与控制器比较",                u"Compare file with controller"},
    {Text::MenuBackups,       u"备份",                            u"Backups"},
    {Text::MenuVerify,        u"写入后校验",                      u"Verify after writing"},
    {Text::CompareItem,       u"参数",                            u"Item"},
    {Text::ComparePage,       u"页面",                            u"Page"},
    {Text::CompareFile,       u"文件",                            u"File"},
    {Text::CompareBackup,     u"备份",                            u"Backup"},
    {Text::CompareController, u"控制器",                          u"Controller"},
    {Text::CompareMark,       u"比较",                            u"Compare"},
    {Text::CompareDiffers,    u"≠ 不同",                          u"≠ differs"},
    {Text::NotInFile,         u"文件中没有",                      u"not in the file"},
    {Text::NotInBackup,       u"备份中没有",                      u"not in the backup"},
    {Text::KeptFromController, u"写入时保留控制器的值",           u"kept from the controller"},
    {Text::CompareDifferCount, u"%1 项不同",                      u"%1 item(s) differ"},
    {Text::CompareAllSame,    u"全部相同",                        u"All the same"},
    {Text::CompareFileTitle,  u"文件与控制器比较：%1",            u"Compare file with controller: %1"},
    {Text::CompareBackupTitle, u"备份与控制器比较：%1",           u"Compare backup with controller: %1"},
    {Text::BackupTime,        u"时间",                            u"Time"},
    {Text::BackupPort,        u"串行口",                          u"Port"},
    {Text::BackupVersion,     u"软件版本",                        u"Version"},
    {Text::VersionUnknown,    u"未知",                            u"unknown"},
    {Text::BackupsEmpty,      u"还没有备份。",                    u"There are no backups yet."},
    {Text::BackupLoad,        u"载入页面",                        u"Load into page"},
    {Text::Close,             u"关闭",                            u"Close"},
    {Text::BackupLoaded,      u"备份已载入参数页面。其中的六个电压修正值未被采用；写入时优先级和发电机开机输出保留控制器中的值。",
                              u"The backup was loaded into the parameter page. Its six voltage corrections were not applied; a write keeps the controller's priority and generator-start contact."},
    {Text::BackupLoadedTitle, u"载入备份",                        u"Load backup"},
    {Text::BackupCannotLoad,  u"无法载入备份“%1”：%2。页面未作任何改动。",
                              u"Cannot load the backup \"%1\": %2. Nothing was changed."},
    {Text::BackupValueRefused, u"%1为%2，不在%3到%4之间",         u"%1 is %2, which is not from %3 to %4"},
    {Text::MenuBusMonitor,    u"总线监视",                        u"Bus monitor"},
    {Text::MenuTrends,        u"趋势",                            u"Trends"},
    {Text::MenuReport,        u"调试报告",                        u"Commissioning report…"},
    {Text::ColumnTime,        u"时间 (ms)",                       u"Time (ms)"},
    {Text::ColumnDirection,   u"方向",                            u"Dir."},
    {Text::ColumnFunction,    u"功能",                            u"Function"},
    {Text::ColumnBytes,       u"字节（十六进制）",                u"Bytes (hex)"},
    {Text::ColumnMeaning,     u"含义",                            u"Meaning"},
    {Text::ColumnCrc,         u"CRC 收到 / 计算",                 u"CRC recv / calc"},
    {Text::ColumnRoundTrip,   u"往返 (ms)",                       u"RTT (ms)"},
    {Text::ColumnFate,        u"结果",                            u"Outcome"},
    {Text::DirectionSent,     u"发送",                            u"sent"},
    {Text::DirectionReceived, u"接收",                            u"received"},
    {Text::FateTaken,         u"已采用",                          u"taken"},
    {Text::FateWrongLength,   u"丢弃：长度不对",                  u"discarded: wrong length"},
    {Text::FateBadCrc,        u"丢弃：CRC 不对",                  u"discarded: wrong CRC"},
    {Text::FateWrongFunction, u"丢弃：地址或功能码不对",          u"discarded: wrong address or function"},
    {Text::FateEchoDiffers,   u"丢弃：回显与发送的不同",          u"discarded: echo differs"},
    {Text::FateLate,          u"丢弃：迟到，等待已结束",          u"discarded: late, after its wait"},
    {Text::FateNoReply,       u"等待期间无应答",                  u"no reply within the wait"},
    {Text::FunctionOptions,   u"读运行选项",                      u"read options"},
    {Text::FunctionWrite,     u"写入一项",                        u"write an item"},
    {Text::FunctionParams,    u"读参数",                          u"read parameters"},
    {Text::FunctionDelays,    u"读延时",                          u"read delays"},
    {Text::FunctionCorrections, u"读电压修正值",                  u"read corrections"},
    {Text::FunctionSource1,   u"读Ⅰ路电压",                       u"read 1# voltages"},
    {Text::FunctionSource2,   u"读Ⅱ路电压",                       u"read 2# voltages"},
    {Text::FunctionStatus,    u"读状态",                          u"read status"},
    {Text::FunctionCommand,   u"切换命令",                        u"switching command"},
    {Text::FunctionOther,     u"功能码 %1",                       u"function %1"},
    {Text::CommandCloseOnto1, u"合闸到Ⅰ路",                       u"close onto 1#"},
    {Text::CommandCloseOnto2, u"合闸到Ⅱ路",                       u"close onto 2#"},
    {Text::CommandAutomatic,  u"自动方式",                        u"automatic mode"},
    {Text::CommandManual,     u"手动方式",                        u"manual mode"},
    {Text::CommandOther,      u"未知命令",                        u"unknown command"},
    {Text::RequestWrite,      u"第%1项（%2）= %3",                u"item %1 (%2) = %3"},
    {Text::RequestCommand,    u"命令 %1（%2）",                   u"command %1 (%2)"},
    {Text::ReplyToOther,      u"功能码 %1（%2）的应答，而请求的是 %3",
                              u"a reply of function %1 (%2) while %3 was asked"},
    {Text::FieldOverflow,     u"32768 或更大，其后不再解码",      u"32768 or more, decoding stops here"},
    {Text::EchoConfirms,      u"回显与发送的完全相同",            u"the echo is the frame sent"},
    {Text::EchoByte,          u"第%1字节：发送 %2，收到 %3",      u"byte %1: sent %2, received %3"},
    {Text::EchoLength,        u"收到 %1 字节，应为 %2 字节",      u"%1 bytes instead of %2"},
    {Text::CrcReceivedComputed, u"%1 / %2",                       u"%1 / %2"},
    {Text::CrcModbusOrder,    u"（两字节顺序颠倒：Modbus 顺序，低字节在前）",
                              u" (the two bytes in the other order: Modbus order, low byte first)"},
    {Text::FieldPhaseA,       u"A相",                             u"phase A"},
    {Text::FieldPhaseB,       u"B相",                             u"phase B"},
    {Text::FieldPhaseC,       u"C相",                             u"phase C"},
    {Text::FieldClosing,      u"合闸电压",                        u"closing"},
    {Text::FieldNormalDelay1, u"Ⅰ路电压正常延时",                 u"1# normal delay"},
    {Text::FieldNormalDelay2, u"Ⅱ路电压正常延时",                 u"2# normal delay"},
    {Text::FieldStartDelay,   u"发电机组开机延时",                u"gens start delay"},
    {Text::FieldStatus,       u"状态",                            u"status"},
    {Text::FieldVersion,      u"版本",                            u"version"},
    {Text::LampMainSource1,   u"Ⅰ路主用",                         u"1# main"},
    {Text::LampMainSource2,   u"Ⅱ路主用",                         u"2# main"},
    {Text::LampAutomatic,     u"自动",                            u"automatic"},
    {Text::LampManual,        u"手动",                            u"manual"},
    {Text::LampOverVoltage1,  u"Ⅰ路电压过高",                     u"1# over voltage"},
    {Text::LampUnderVoltage1, u"Ⅰ路电压过低",                     u"1# under voltage"},
    {Text::LampNormal1,       u"Ⅰ路正常",                         u"1# normal"},
    {Text::LampPhaseLoss1,    u"Ⅰ路电压缺相",                     u"1# phase loss"},
    {Text::LampOverVoltage2,  u"Ⅱ路电压过高",                     u"2# over voltage"},
    {Text::LampUnderVoltage2, u"Ⅱ路电压过低",                     u"2# under voltage"},
    {Text::LampNormal2,       u"Ⅱ路正常",                         u"2# normal"},
    {Text::LampPhaseLoss2,    u"Ⅱ路电压缺相",                     u"2# phase loss"},
    {Text::LampClosed1,       u"Ⅰ路接通",                         u"1# closed"},
    {Text::LampClosed2,       u"Ⅱ路接通",                         u"2# closed"},
    {Text::LampGeneratorStart, u"发电机组起动",                   u"generator start"},
    {Text::PriorityNoMain,    u"无主用",                          u"no main"},
    {Text::PrioritySource2,   u"Ⅱ路主用",                         u"2# main"},
    {Text::PrioritySource1,   u"Ⅰ路主用",                         u"1# main"},
    {Text::AcSinglePhase,     u"单相2线",                         u"Single phase,2 wire"},
    {Text::AcThreePhase,      u"3相4线",                          u"3 phase,4 wire"},
    {Text::GenContactOpen,    u"常开输出",                        u"open"},
    {Text::GenContactClosed,  u"常闭输出",                        u"close"},
    {Text::MissPhaseOff,      u"关",                              u"off"},
    {Text::MissPhaseOn,       u"开",                              u"on"},
    {Text::ValueWithMeaning,  u"%1（%2）",                        u"%1 (%2)"},
    {Text::LabelValue,        u"%1：%2",                          u"%1: %2"},
    {Text::SourceOne,         u"Ⅰ路",                             u"1#"},
    {Text::SourceTwo,         u"Ⅱ路",                             u"2#"},
    {Text::MonitorPause,      u"暂停",                            u"Pause"},
    {Text::MonitorResume,     u"继续",                            u"Resume"},
    {Text::MonitorClear,      u"清除",                            u"Clear"},
    {Text::MonitorExport,     u"导出…",                           u"Export…"},
    {Text::MonitorFilter,     u"功能：",                          u"Function:"},
    {Text::MonitorAllFunctions, u"全部",                          u"all"},
    {Text::MonitorFrames,     u"显示 %1 帧（最多保留最近 %2 帧）", u"%1 frames shown (the last %2 are kept)"},
    {Text::MonitorPaused,     u"已暂停：新的帧仍被记录，继续后显示",
                              u"Paused: new frames are still recorded and show on resuming"},
    {Text::MonitorExportFilter, u"文本文件 (*.txt)|*.txt|CSV 文件 (*.csv)|*.csv", u"Text files (*.txt)|*.txt|CSV files (*.csv)|*.csv"},
    {Text::MonitorCannotExport, u"无法导出到“%1”：%2。原有文件未改动。",
                              u"Cannot export to \"%1\": %2. Any existing file was left unchanged."},
    {Text::CounterFunction,   u"功能",                            u"Function"},
    {Text::CounterSent,       u"发送",                            u"sent"},
    {Text::CounterAnswered,   u"应答",                            u"answered"},
    {Text::CounterNoReply,    u"无应答",                          u"no reply"},
    {Text::CounterBadCrc,     u"CRC 不对",                        u"wrong CRC"},
    {Text::CounterWrongLength, u"长度不对",                       u"wrong length"},
    {Text::CounterOther,      u"其他丢弃",                        u"other discards"},
    {Text::CounterMedian,     u"往返中位数 (ms)",                 u"median RTT (ms)"},
    {Text::CounterLargest,    u"最长往返 (ms)",                   u"largest RTT (ms)"},
    {Text::CountersSince,     u"自 %1 起",                        u"since %1"},
    {Text::TrendVoltageAxis,  u"电压 (V)",                        u"Voltage (V)"},
    {Text::TrendTimeAxis,     u"时间",                            u"Time"},
    {Text::TrendLogStart,     u"记录到 CSV…",                     u"Log to CSV…"},
    {Text::TrendLogStop,      u"停止记录",                        u"Stop log"},
    {Text::TrendLogRunning,   u"正在记录到 %1（已写 %2 行）",     u"Logging to %1 (%2 rows written)"},
    {Text::TrendLogIdle,      u"未在记录",                        u"Not logging"},
    {Text::TrendLogFilter,    u"CSV 文件 (*.csv)|*.csv",          u"CSV files (*.csv)|*.csv"},
    {Text::TrendLogTitle,     u"CSV 记录",                        u"CSV log"},
    {Text::TrendLogCannotOpen, u"无法记录到“%1”：%2。",           u"Cannot log to \"%1\": %2."},
    {Text::TrendLogForeignFile, u"“%1”不是本软件的 CSV 记录（第一行不是其列名），未写入任何内容。",
                              u"\"%1\" is not a CSV log of this tool (its first line is not the header); nothing was written to it."},
    {Text::TrendLogStopped,   u"记录已停止：无法写入“%1”：%2。此前各行完整保存。",
                              u"The log stopped: cannot write to \"%1\": %2. The rows before are complete."},
    {Text::ReportSite,        u"现场",                            u"Site"},
    {Text::ReportSerial,      u"设备序列号",                      u"Unit serial"},
    {Text::ReportEngineer,    u"调试工程师",                      u"Engineer"},
    {Text::ReportFilter,      u"PDF 文件 (*.pdf)|*.pdf",          u"PDF files (*.pdf)|*.pdf"},
    {Text::ReportTitle,       u"QMX920 调试报告",                 u"QMX920 commissioning report"},
    {Text::ReportDateTime,    u"日期和时间",                      u"Date and time"},
    {Text::ReportPort,        u"串行口",                          u"Serial port"},
    {Text::ReportTool,        u"测试软件",                        u"Tool"},
    {Text::ReportControllerVersion, u"控制器软件版本",            u"Controller software version"},
    {Text::ReportValuesHeading, u"参数和电压修正值",              u"Parameters and voltage corrections"},
    {Text::ReportItem,        u"项",                              u"Item"},
    {Text::ReportName,        u"名称",                            u"Name"},
    {Text::ReportValue,       u"数值",                            u"Value"},
    {Text::ReportUnit,        u"单位",                            u"Unit"},
    {Text::ReportFactory,     u"出厂值",                          u"Factory default"},
    {Text::ReportDiffersNote, u"* 与出厂值不同",                  u"* differs from the factory default"},
    {Text::ReportSampleHeading, u"实时采样",                      u"Live sample"},
    {Text::ReportSource,      u"电源",                            u"Source"},
    {Text::ReportDelaysLine,  u"延时",                            u"Delays"},
    {Text::ReportCountersHeading, u"通讯统计",                    u"Link counters"},
    {Text::ReportTrendHeading, u"电压趋势（最近 %1 分钟）",       u"Voltage trend (last %1 minutes)"},
    {Text::ReportPage,        u"第 %1 页，共 %2 页",              u"Page %1 of %2"},
    {Text::ReportCannotSave,  u"无法保存调试报告“%1”：%2。原有文件未改动。",
                              u"Cannot save the commissioning report \"%1\": %2. Any existing file was left unchanged."},
    {Text::ReportNoValue,     u"—",                               u"—"},
    {Text::BusyReadingController, u"正在读取控制器…",            u"Reading the controller…"},
    {Text::BusyDrawingReport, u"正在生成调试报告…",               u"Writing the commissioning report…"},
    {Text::ReportSaved,       u"调试报告已保存到“%1”。",          u"The commissioning report was saved to \"%1\"."},
    {Text::OpenSavedFile,     u"打开文件",                        u"Open file"},
    {Text::OpenSavedFolder,   u"打开所在文件夹",                  u"Open folder"},
});
// clang-format on

constexpr bool everyKeyInItsRow() {
    // Compares each row's key, cast to its number, with the row's index. For example, if a key
    // were inserted in Text right after CommFail but its row were added at the end, the second row
    // would still hold WriteErrorTitle, whose value is then 2, so the check would return false at
    // index 1.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (static_cast<std::size_t>(rows[i].key) != i)
            return false;
    // Each row present stands at the index of its own key.
    return true;
}
// Because the check is constexpr and evaluated here, a row out of order stops the build instead of
// giving a wrong text at run time.
static_assert(everyKeyInItsRow(), "rows must follow the order of Text");
} // namespace

// Gets its result without a search: the key's number is the row's index, which everyKeyInItsRow
// guarantees. A fresh QString is built on each call, so callers may change it, for example with
// arg. For example, text(Text::WriteProgress, Language::English).arg(40) gives "finishing 40%",
// because the "%" after %1 is kept as it is.
QString text(Text t, Language l) {
    // The key's value must be less than rows.size(). The row it picks carries that same key, as
    // the static_assert above guarantees.
    const Row &r = rows[static_cast<std::size_t>(t)];
    // English picks the en column; every other Language value picks the Chinese column. fromUtf16
    // with no length reads up to the terminating null of the literal.
    return QString::fromUtf16(l == Language::English ? r.en : r.zh);
}

// Joins two finished sentences. English puts one blank between them, while Chinese, whose
// sentences end in full-width punctuation, puts nothing. For example, "Nothing was sent." and
// "Read the parameters first." become "Nothing was sent. Read the parameters first.", and the
// Chinese pair "未发送任何数据。" and "写入在此项停止。" becomes "未发送任何数据。写入在此项停止。".
QString sentences(const QString &first, const QString &second, Language l) {
    // Neither part is trimmed, so a part that already ends in a blank gives two blanks in English.
    return l == Language::English ? first + u' ' + second : first + second;
}

} // namespace qmx
