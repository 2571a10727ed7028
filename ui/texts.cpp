#include "texts.h"

#include <array>

namespace qmx {

namespace {
struct Row {
    Text key;
    const char16_t *zh;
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
});
// clang-format on

constexpr bool everyKeyInItsRow() {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (static_cast<std::size_t>(rows[i].key) != i)
            return false;
    return true;
}
static_assert(everyKeyInItsRow(), "rows must follow the order of Text");
} // namespace

QString text(Text t, Language l) {
    const Row &r = rows[static_cast<std::size_t>(t)];
    return QString::fromUtf16(l == Language::English ? r.en : r.zh);
}

QString sentences(const QString &first, const QString &second, Language l) {
    return l == Language::English ? first + u' ' + second : first + second;
}

} // namespace qmx
