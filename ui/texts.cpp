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
