/*
 * Holds the fixed captions of the main and start windows as constant arrays of UTF-8 literals and
 * turns them into Caption records of QStrings. The main window's list is its fixed rows followed
 * by those pageRowCaptions makes from an item table; the start window's list is its fixed rows
 * alone. The two accessors without arguments build their vectors on their first call, as
 * function-local statics, and return references that stay valid for the rest of the program. The
 * overload taking items builds a new vector on every call. The order of each list follows its
 * arrays.
 */
#include "captions.h"

#include "page_rows.h"

#include <array>

namespace qmx::ui {

namespace {

// One row of a table: the control's object name and its Chinese and English texts, kept as
// literals and turned into QStrings only when a list is built.
struct CaptionText {
    const char *name, *zh, *en;
};

// Texts exactly as the system shows them: trailing blanks, "Ⅰ"/"I" spellings and typos included.
// clang-format off
constexpr auto captions = std::to_array<CaptionText>({
    {"Main_Form",            "QMX920 V1.2",        "QMX920 test v1.2"},
    {"Menu_Graph_Test1",     "测试",               "Test(&T)"},
    {"Menu_Set_Para",        "控制器参数设置",     "Controller config(&S)"},
    {"Menu_Exit",            "软件退出",           "Exit(&X)"},

    {"Label2(1)",            "模块地址",           "Address"},
    {"Hint_Label(0)",        "通信参数:9600,8,N,2", "Baud rate:9600,8,N,2"},
    {"Label5(0)",            "发送",               "Txd"},
    {"Label5(1)",            "接收",               "Rxd"},
    {"Label72",              "控制器软件版本",     "Control soft"},

    {"ATS_Left_Label",       "I路主用",            "1# main"},
    {"Label8",               "II路主用",           "2# main "},
    {"Label23",              "I路正常",            "1# Normal"},
    {"Label2(0)",            "II路正常",           "2# Normal"},
    {"Status_Label(0)",      "I路接通",            "1# Shut"},
    {"Status_Label(1)",      "II路接通",           "2# Shut"},
    {"Label9",               "自动",               "Auto"},
    {"Label10",              "手动",               "Manu"},
    {"Shut_Button(0)",       "1#合闸",             "1# Shut"},
    {"Shut_Button(1)",       "2#合闸",             "2# Shut"},
    {"auto_manu(0)",         "自动",               "Auto"},
    {"auto_manu(1)",         "手动",               "Manu"},

    {"Frame5",               "电参量",             "Electric quantity"},
    {"Select_Label(0)",      "I路电源",            "1# Power"},
    {"Select_Label(1)",      "II路电源",           "2# Power"},
    {"Label6(0)",            "合闸电压",           "Close"},
    {"Frame12",              "延时参数",           "delay parameters"},
    {"Label55",              "Ⅰ路电压正常延时",   "1# normal delay"},
    {"Label56",              "Ⅱ路电压正常延时",   "2# normal delay"},
    {"Label57",              "发电机组开机延时",   "gens start delay "},
    {"Frame2",               "I路状态量",          "1# Alarms"},
    {"Label11",              "电压过高",           "over volt"},
    {"Label12",              "电压过低",           "under volt"},
    {"Label79",              "电压缺相",           "miss phase"},
    {"Frame3",               "II路状态量",         "2# Alarms"},
    {"Label18",              "电压过高",           "over volt"},
    {"Label19",              "电压过低",           "under volt"},
    {"Label80",              "电压缺相",           "miss phase"},
    {"Frame6",               "其它",               "Other"},
    {"Label7",               "发电机组起动",       "gens start"},

    {"Frame8",               "Ⅰ路电压修正值",     "1# Correct value"},
    {"Label42",              "Ⅰ路A相电压修正值",  "1# A Correction"},
    {"Label46",              "Ⅰ路B相电压修正值",  "1# B Correction"},
    {"Label47",              "Ⅰ路C相电压修正值",  "1# C Correction"},
    {"Frame1",               "Ⅱ路电压修正值",     "2# Correct value"},
    {"Label49",              "Ⅱ路A相电压修正值",  "2# A Correction"},
    {"Label50",              "Ⅱ路B相电压修正值",  "2# B Correction"},
    {"Label54",              "Ⅱ路C相电压修正值",  "2# C Correction"},
    {"write_correct_1A",     "写入1A",             "write"},
    {"write_correct_1B",     "写入1B",             "write"},
    {"write_correct_1C",     "写入1C",             "write"},
    {"write_correct_2A",     "写入2A",             "write"},
    {"write_correct_2B",     "写入2B",             "write"},
    {"write_correct_2C",     "写入2C",             "write"},
    {"write_correct",        "写入所有修正值",     "write correction"},

    {"Frame10",              "参数",               "Item"},
    {"Label62",              "当前值",             "current value"},
    {"Label63",              "最小值",             "min"},
    {"Label64",              "最大值",             "max"},
    {"Frame13",              "交流选项",           "AC option"},
    {"Label65",              "交流制式",           "AC System"},
    {"Label81",              "缺相检测",           "Miss Phase"},
    {"Frame7",               "通讯参数",           "Communication Parameters"},
    {"Label28",              "串行口:",            "Serial port:"},
    {"Label29",              "波特率:",            "Baud rate:"},
    {"Label30",              "数据位:",            "Data Bit:"},
    {"Label31",              "校验位:",            "Parity Bit:"},
    {"Label32",              "停止位:",            "Stop Bit:"},
    {"Label36",              "8位",                "8 bit"},
    {"Label37",              "无",                 "No"},
    {"Label38",              "2位",                "2 bit"},
    {"Read_Command",         "从控制器读入",       "Read from contrller"},
    {"Write_Command",        "写入控制器",         "Write to contrller"},
    {"Restore_Command",      "出厂默认值",         "Restore default"},
    {"Min_Command",          "最小值",             "Min value"},
    {"Max_Command",          "最大值",             "Max value"},
    {"Save_Protect_Command", "保存配置",           "Save config"},
    {"Load_Protect_Command", "载入配置",           "Load config"},
    {"Frame4",               "发电机开机",         "Gens start state"},
    {"Label33",              "常开输出",           "open"},
    {"Label41",              "常闭输出",           "close"},
    {"Frame9",               "优先级",             "Priority Select"},
    {"Label25",              "I路主用",            "1# main"},
    {"Label26",              "II路主用",           "2# main"},
    {"Label27",              "无主用",             "no main"},
});

// The start window's captions are kept apart from the main window's because both windows use some
// of the same object names, such as "Frame1", each naming a different control with a different
// text.
constexpr auto start = std::to_array<CaptionText>({
    {"Label1",               "简体中文",           "Chinese"},
    {"Command1",             "继续",               "Continue"},
    {"Command2",             "退出",               "Exit"},
    {"Frame1",               "请选择",             "Please Select"},
    {"Label3",               "口令输入:",          "Enter password:"},
});
// clang-format on

std::vector<Caption> shown(std::span<const CaptionText> rows) {
    std::vector<Caption> out;
    // Each row becomes one Caption, in table order; fromUtf8 keeps the Chinese characters and the
    // Roman numerals intact.
    for (const CaptionText &r : rows)
        out.push_back(
            {QString::fromUtf8(r.name), QString::fromUtf8(r.zh), QString::fromUtf8(r.en)});
    return out;
}

} // namespace

std::vector<Caption> mainCaptions(std::span<const ItemInfo> items) {
    // The fixed captions come first, then the ones pageRowCaptions returns for the given rows,
    // moved in one by one since that vector is a temporary.
    std::vector<Caption> out = shown(captions);
    for (Caption &c : pageRowCaptions(items))
        out.push_back(std::move(c));
    return out;
}

const std::vector<Caption> &mainCaptions() {
    // Built on the first call only, from itemTable() as it is then; every later call returns this
    // same vector.
    static const std::vector<Caption> all = mainCaptions(itemTable());
    return all;
}

const std::vector<Caption> &startCaptions() {
    // Built once on the first call, like the main window's list, but with no parameter rows added.
    static const std::vector<Caption> all = shown(start);
    return all;
}

} // namespace qmx::ui
