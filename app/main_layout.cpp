/*
 * Describes the main window as data for layout.cpp's build(). It holds three page containers, the
 * test page's picture box and quantities frame, the red one-line diagram and lilac grid drawn as
 * lines, and the controls of the test page, status bar and parameter page. The parents named by
 * the lines and by the fixed controls (the three pages, ATS_Picture(1) and Frame5) are all rows of
 * the background table. That table therefore has to be built first, into the same Controls map.
 * mainWindowControls() joins the fixed controls, the parameter grid from page_rows and the rows
 * below that grid, keeping that order because later rows lie above earlier ones.
 */
#include "main_layout.h"

#include "page_rows.h"

#include <array>
#include <vector>

namespace qmx::ui {

namespace {

using enum Kind;
using enum FontId;

// These are design colours in the 0x00BBGGRR order that colourOfBgr decodes, so the bytes read
// backwards. Orange, 0x000080FF, becomes red 0xFF, green 0x80 and blue 0x00. Yellow, 0x0000FFFF,
// becomes full red and green with no blue. Black and White are real colours, not NoColour, so a
// row that names them overrides the platform's palette. Red and Blue used as a group's fore colour
// colour its caption through make()'s style sheet.
constexpr std::uint32_t Red = 0x000000FF, Blue = 0x00FF0000, Green = 0x0000FF00,
                        Yellow = 0x0000FFFF, Orange = 0x000080FF, Black = 0x00000000,
                        White = 0x00FFFFFF, Lilac = 0x00FF8080;

// The look of the live value boxes. Border gives a one-pixel plain box, Centre centres the number
// both ways, and Opaque lets the row's back colour fill the label. Black is that back colour in
// every row here that uses these flags, and without Opaque it would be ignored. As a number the
// set is 1 | 2 | 8 = 11.
constexpr unsigned ValueLabel = Border | Centre | Opaque;

// clang-format off
// As below, Frame5's title is its caption (captions.cpp).
constexpr auto background = std::to_array<Control>({
    // name                  kind     parent               x      y      w      h
    {"Graph_Test1_Frame",    Page,    nullptr,             120,   0,     13560, 6285},
    {"Set_Para_Frame",       Page,    nullptr,             0,     0,     13410, 5775},
    {"Frame11",              Page,    nullptr,             0,     6240,  13455, 735},

    {"ATS_Picture(1)",       Picture, "Graph_Test1_Frame", 0,     240,   6120,  3285, nullptr, Default, NoColour, Lilac},
    {"Frame5",               Group,   "Graph_Test1_Frame", 0,     3600,  6150,  2550, nullptr,  Default, Blue},
});

// Endpoints are twips inside the named parent and become pixels with rounding. Load_Line3 runs
// from (720, 1320) to (720, 960), that is from pixel (48, 88) to (48, 64). The width column is a
// pen width and is not converted, and Line30 is the one dashed line. The grid's first four rows
// close a box from (360, 550) to (5760, 2250), pixels (24, 37) to (384, 150). Its rows have empty
// names, so build() records none of them; the named diagram lines are recorded.
constexpr auto lines = std::to_array<Line>({
    // name          parent            x1    y1    x2    y2    width colour
    {"Load_Line3",   "ATS_Picture(1)", 720,  1320, 720,  960,  5, Red},
    {"Line19",       "ATS_Picture(1)", 720,  1680, 480,  1320, 5, Red},
    {"Left_Line1",   "ATS_Picture(1)", 720,  1680, 720,  2040, 5, Red},
    {"Load_Line5",   "ATS_Picture(1)", 2880, 1320, 2880, 960,  5, Red},
    {"Right_Line2",  "ATS_Picture(1)", 3120, 1320, 2880, 1680, 5, Red},
    {"Right_Line1",  "ATS_Picture(1)", 2880, 1680, 2880, 2040, 5, Red},
    {"Line21",       "ATS_Picture(1)", 690,  1560, 960,  1560, 5, Red},
    {"Line22",       "ATS_Picture(1)", 1200, 1560, 1470, 1560, 5, Red},
    {"Line23",       "ATS_Picture(1)", 2130, 1560, 2400, 1560, 5, Red},
    {"Line24",       "ATS_Picture(1)", 2640, 1560, 2910, 1560, 5, Red},
    {"Line25",       "ATS_Picture(1)", 1920, 1440, 1680, 1440, 5, Red},
    {"Line26",       "ATS_Picture(1)", 1680, 1440, 1800, 1200, 5, Red},
    {"Line27",       "ATS_Picture(1)", 1920, 1440, 1800, 1200, 5, Red},
    {"Line28",       "ATS_Picture(1)", 1800, 1440, 1800, 1320, 5, Red},
    {"Line29",       "ATS_Picture(1)", 1680, 1440, 1800, 1320, 3, Red},
    {"Line30",       "ATS_Picture(1)", 1920, 1440, 1800, 1320, 5, Red, true},
    {"Line31",       "ATS_Picture(1)", 1800, 1320, 1800, 1200, 6, Red},

    // The grid of the electric-quantity table.
    {"",             "Frame5",         360,  550,  5760, 550,  2, Lilac},
    {"",             "Frame5",         5760, 550,  5760, 2250, 2, Lilac},
    {"",             "Frame5",         5760, 2250, 360,  2250, 2, Lilac},
    {"",             "Frame5",         360,  2250, 360,  550,  2, Lilac},
    {"",             "Frame5",         360,  910,  5760, 910,  2, Lilac},
    {"",             "Frame5",         360,  1410, 5760, 1410, 2, Lilac},
    // The line between the phase names and their values leaves out the row heads' column:
    // "L-N" and "(V)" head both, and a line through them would cross the caption.
    {"",             "Frame5",         1200, 1750, 5760, 1750, 2, Lilac},
    {"",             "Frame5",         1200, 550,  1200, 2250, 2, Lilac},
    {"",             "Frame5",         3480, 550,  3480, 2250, 2, Lilac},
});

// A control whose text changes with the language has none here: its caption (captions.cpp) is
// shown once the window is built.
constexpr auto controls = std::to_array<Control>({
    // ---- Status bar: the boxes first, so that texts and lamps lie on them.
    // name                  kind        parent     x      y     w     h     text                    font     fore      back      flags
    {"Hint_Label(5)",        Label,      "Frame11", 120,   0,    4740, 420,  nullptr,                Default, NoColour, NoColour, Border | Centre},
    {"Hint_Label(2)",        Label,      "Frame11", 5205,  15,   2340, 420,  nullptr,                Default, NoColour, NoColour, Border},
    {"Hint_Label(7)",        Label,      "Frame11", 7890,  15,   1140, 420,  nullptr,                Default, NoColour, NoColour, Border},
    {"Hint_Label(8)",        Label,      "Frame11", 9375,  15,   1320, 420,  nullptr,                Default, NoColour, NoColour, Border},
    {"Hint_Label(1)",        Label,      "Frame11", 11040, 15,   2280, 420,  nullptr,                Default, NoColour, NoColour, Border},
    {"Label2(1)",            Label,      "Frame11", 840,   135,  720,  180,  nullptr,                Default, NoColour, NoColour, AutoSize},
    {"Test_Addr_Label",      Label,      "Frame11", 1680,  120,  225,  210,  "1",                    Song105, Red,      NoColour, Centre},
    {"Hint_Label(0)",        Label,      "Frame11", 2280,  135,  1710, 180,  nullptr,                Default, SysWindowText, NoColour, AutoSize},
    {"Label5(0)",            Label,      "Frame11", 5400,  135,  360,  180,  nullptr,                Default, NoColour, NoColour, AutoSize},
    {"TXD_Lamp",             RectShape,  "Frame11", 5880,  135,  225,  195,  nullptr,                Default, NoColour, White},
    {"Label5(1)",            Label,      "Frame11", 6600,  135,  360,  180,  nullptr,                Default, NoColour, NoColour, AutoSize},
    {"RXD_Lamp",             RectShape,  "Frame11", 7080,  135,  225,  195,  nullptr,                Default, NoColour, White},
    {"Hint_Label(3)",        Label,      "Frame11", 8040,  135,  900,  180,  "2002-09-11",           Default, SysWindowText, NoColour, AutoSize},
    {"Hint_Label(4)",        Label,      "Frame11", 9840,  135,  450,  180,  "09:15",                Default, SysWindowText, NoColour, AutoSize},
    {"Label72",              Label,      "Frame11", 11160, 98,   1335, 255,  nullptr,                Default, NoColour, NoColour, Centre},
    {"Label73",              Label,      "Frame11", 12600, 98,   615,  255,  "1.0",                  Default, NoColour, NoColour, Centre},

    // ---- Test page: the one-line diagram.
    {"Shape10",              RectShape,  "ATS_Picture(1)", 4680, 585,  975, 300, nullptr, Default, NoColour, White},
    {"Shape11",              RectShape,  "ATS_Picture(1)", 4680, 1065, 975, 300, nullptr, Default, NoColour, White},
    {"Shape9",               RectShape,  "ATS_Picture(1)", 4680, 1545, 975, 300, nullptr, Default, NoColour, White},
    {"Shape12",              RectShape,  "ATS_Picture(1)", 4680, 2025, 975, 300, nullptr, Default, NoColour, White},
    {"ATS_Left_Label",       Label,      "ATS_Picture(1)", 4725, 615,  900, 240},
    {"Label8",               Label,      "ATS_Picture(1)", 4725, 1095, 900, 240},
    {"Label9",               Label,      "ATS_Picture(1)", 4725, 1575, 900, 240},
    {"Label10",              Label,      "ATS_Picture(1)", 4725, 2055, 900, 240},
    {"Shape5",               CircleShape,"ATS_Picture(1)", 4200, 600,  255, 255},
    {"Shape6",               CircleShape,"ATS_Picture(1)", 4200, 1080, 255, 255},
    {"Shape7",               CircleShape,"ATS_Picture(1)", 4200, 1560, 255, 255},
    {"Shape8",               CircleShape,"ATS_Picture(1)", 4200, 2040, 255, 255},
    {"Shape2",               CircleShape,"ATS_Picture(1)", 600,  600,  255, 255},
    {"Shape3",               CircleShape,"ATS_Picture(1)", 2760, 600,  255, 255},
    {"Load1(0)",             CircleShape,"ATS_Picture(1)", 600,  2160, 255, 255},
    {"Load2(1)",             CircleShape,"ATS_Picture(1)", 2760, 2160, 255, 255},
    {"Label23",              Label,      "ATS_Picture(1)", 525,  360,  1080, 240},
    {"Label2(0)",            Label,      "ATS_Picture(1)", 2520, 360,  1080, 240},
    {"Status_Label(0)",      Label,      "ATS_Picture(1)", 480,  2520, 1080, 240, nullptr,   Default, Black},
    {"Status_Label(1)",      Label,      "ATS_Picture(1)", 2520, 2520, 1080, 240, nullptr,    Default, Black},
    {"Shut_Button(0)",       Button,     "ATS_Picture(1)", 360,  2760, 855, 375, nullptr,  Default, NoColour, NoColour, Hidden},
    {"Shut_Button(1)",       Button,     "ATS_Picture(1)", 2400, 2760, 855, 375, nullptr,  Default, NoColour, NoColour, Hidden},
    {"auto_manu(0)",         Button,     "ATS_Picture(1)", 3840, 2760, 855, 375, nullptr,  Default, NoColour, NoColour, Hidden | Disabled},
    {"auto_manu(1)",         Button,     "ATS_Picture(1)", 4920, 2760, 855, 375, nullptr,  Default, NoColour, NoColour, Hidden | Disabled},

    // ---- Test page: electric quantities.
    {"Select_Label(0)",      Label, "Frame5", 1230, 600,  2220, 270, nullptr,    Song105, NoColour, NoColour, Centre},
    {"Select_Label(1)",      Label, "Frame5", 3510, 600,  2220, 270, nullptr,    Song105, NoColour, NoColour, Centre},
    {"Label6(0)",            Label, "Frame5", 375,  945,  810,  240, nullptr,    Default, NoColour, NoColour, Centre},
    {"Label6(8)",            Label, "Frame5", 375,  1155, 810,  240, "(V)",      Default, NoColour, NoColour, Centre},
    {"Label6(1)",            Label, "Frame5", 375,  1590, 810,  240, "L-N",      Default, NoColour, NoColour, Centre},
    {"Label6(9)",            Label, "Frame5", 375,  1830, 810,  240, "(V)",      Default, NoColour, NoColour, Centre},
    {"Label6(3)",            Label, "Frame5", 1320, 1020, 600,  300, "Ul1",      Song12,  NoColour, NoColour, Centre},
    {"Label6(13)",           Label, "Frame5", 3600, 1020, 600,  300, "Ul2",      Song12,  NoColour, NoColour, Centre},
    {"Label6(5)",            Label, "Frame5", 1320, 1440, 600,  300, "Ua",       Song12,  NoColour, NoColour, Centre},
    {"Label6(6)",            Label, "Frame5", 2040, 1440, 600,  300, "Ub",       Song12,  NoColour, NoColour, Centre},
    {"Label6(7)",            Label, "Frame5", 2760, 1440, 585,  300, "Uc",       Song12,  NoColour, NoColour, Centre},
    {"Label6(15)",           Label, "Frame5", 3600, 1440, 600,  300, "Ua",       Song12,  NoColour, NoColour, Centre},
    {"Label6(16)",           Label, "Frame5", 4335, 1440, 600,  300, "Ub",       Song12,  NoColour, NoColour, Centre},
    {"Label6(17)",           Label, "Frame5", 5040, 1440, 600,  300, "Uc",       Song12,  NoColour, NoColour, Centre},
    {"Us1_Label(0)",         Label, "Frame5", 1320, 1800, 600,  420, "0", Song1425, Yellow, Black, ValueLabel},
    {"Us1_Label(1)",         Label, "Frame5", 2040, 1800, 600,  420, "0", Song1425, Green,  Black, ValueLabel},
    {"Us1_Label(2)",         Label, "Frame5", 2760, 1800, 585,  420, "0", Song1425, Red,    Black, ValueLabel},
    {"Us2_Label(0)",         Label, "Frame5", 3600, 1800, 600,  420, "0", Song1425, Yellow, Black, ValueLabel},
    {"Us2_Label(1)",         Label, "Frame5", 4335, 1800, 600,  420, "0", Song1425, Green,  Black, ValueLabel},
    {"Us2_Label(2)",         Label, "Frame5", 5040, 1800, 600,  420, "0", Song1425, Red,    Black, ValueLabel},
    {"Ut1_Label(1)",         Label, "Frame5", 2040, 960,  600,  420, "0", Song1425, Green,  Black, ValueLabel},
    {"Ut2_Label(1)",         Label, "Frame5", 4320, 960,  600,  420, "0", Song1425, Green,  Black, ValueLabel},

    // ---- Test page: delays shown read-only.
    {"Frame12",              Group, "Graph_Test1_Frame", 6360, 480, 2775, 1455},
    {"Label55",              Label, "Frame12", 120,  390,  1560, 240},
    {"Normal1_Delay",        Edit,  "Frame12", 1680, 360,  615,  270, nullptr, Default, Orange, NoColour, Locked | Centre},
    {"unit_Normal1_Delay",   Label, "Frame12", 2340, 375,  240,  240, "s"},
    {"Label56",              Label, "Frame12", 120,  750,  1560, 240},
    {"Normal2_Delay",        Edit,  "Frame12", 1680, 720,  615,  270, nullptr, Default, Orange, NoColour, Locked | Centre},
    {"unit_Normal2_Delay",   Label, "Frame12", 2340, 735,  240,  240, "s"},
    {"Label57",              Label, "Frame12", 120,  1110, 1560, 240},
    {"Start_Delay",          Edit,  "Frame12", 1680, 1080, 615,  270, nullptr, Default, Orange, NoColour, Locked | Centre},
    {"unit_Start_Delay",     Label, "Frame12", 2340, 1095, 240,  240, "s"},

    // ---- Test page: alarm panels.
    {"Frame2",               Group,     "Graph_Test1_Frame", 6480, 2160, 2655, 1455, nullptr,      Default, Red},
    {"Label11",              Label,     "Frame2", 360,  260,  1260, 240},
    {"Shape13",              RectShape, "Frame2", 1680, 280,  495,  200},
    {"Label12",              Label,     "Frame2", 360,  620,  1260, 240},
    {"Shape14",              RectShape, "Frame2", 1680, 640,  495,  200},
    {"Label79",              Label,     "Frame2", 360,  1060, 1260, 240},
    {"Shape1",               RectShape, "Frame2", 1680, 1080, 495,  195},
    {"Frame3",               Group,     "Graph_Test1_Frame", 6480, 3720, 2655, 1455, nullptr,      Default, Red},
    {"Label18",              Label,     "Frame3", 360,  260,  1260, 240},
    {"Shape20",              RectShape, "Frame3", 1680, 280,  495,  200},
    {"Label19",              Label,     "Frame3", 360,  620,  1260, 240},
    {"Shape21",              RectShape, "Frame3", 1680, 640,  495,  200},
    {"Label80",              Label,     "Frame3", 360,  1060, 1260, 240},
    {"Shape4",               RectShape, "Frame3", 1680, 1080, 495,  195},
    {"Frame6",               Group,     "Graph_Test1_Frame", 6480, 5280, 2655, 615,  nullptr,      Default, Blue},
    {"Label7",               Label,     "Frame6", 360,  260,  1260, 240},
    {"Shape19",              RectShape, "Frame6", 1680, 280,  495,  200},

    // ---- Test page: voltage corrections.
    {"Frame8",               Group,  "Graph_Test1_Frame", 9360, 480, 3735, 1815},
    {"Label42",              Label,  "Frame8", 120,  480,  1680, 240},
    {"volt1a_corr",          Edit,   "Frame8", 1800, 360,  700,  270, nullptr, Default, Orange, NoColour, Centre, 3},
    {"Label4",               Label,  "Frame8", 2600, 375,  240,  240, "V"},
    {"write_correct_1A",     Button, "Frame8", 2880, 360,  735,  255},
    {"Label46",              Label,  "Frame8", 120,  960,  1680, 240},
    {"volt1b_corr",          Edit,   "Frame8", 1800, 840,  700,  270, nullptr, Default, Orange, NoColour, Centre, 3},
    {"Label13",              Label,  "Frame8", 2600, 855,  240,  240, "V"},
    {"write_correct_1B",     Button, "Frame8", 2880, 840,  735,  255},
    {"Label47",              Label,  "Frame8", 120,  1440, 1680, 240},
    {"volt1c_corr",          Edit,   "Frame8", 1800, 1320, 700,  270, nullptr, Default, Orange, NoColour, Centre, 3},
    {"Label14",              Label,  "Frame8", 2600, 1335, 240,  240, "V"},
    {"write_correct_1C",     Button, "Frame8", 2880, 1320, 735,  255},
    {"Frame1",               Group,  "Graph_Test1_Frame", 9360, 2760, 3735, 1815},
    {"Label49",              Label,  "Frame1", 120,  480,  1680, 240},
    {"volt2a_corr",          Edit,   "Frame1", 1800, 360,  700,  270, nullptr, Default, Orange, NoColour, Centre, 3},
    {"Label15",              Label,  "Frame1", 2580, 375,  240,  240, "V"},
    {"write_correct_2A",     Button, "Frame1", 2880, 360,  735,  255},
    {"Label50",              Label,  "Frame1", 120,  960,  1680, 240},
    {"volt2b_corr",          Edit,   "Frame1", 1800, 840,  700,  270, nullptr, Default, Orange, NoColour, Centre, 3},
    {"Label16",              Label,  "Frame1", 2580, 855,  240,  240, "V"},
    {"write_correct_2B",     Button, "Frame1", 2880, 840,  735,  255},
    {"Label54",              Label,  "Frame1", 120,  1440, 1680, 240},
    {"volt2c_corr",          Edit,   "Frame1", 1800, 1320, 700,  270, nullptr, Default, Orange, NoColour, Centre, 3},
    {"Label66",              Label,  "Frame1", 2580, 1335, 240,  240, "V"},
    {"write_correct_2C",     Button, "Frame1", 2880, 1320, 735,  255},
    {"ProgressBar2",         Progress, "Graph_Test1_Frame", 9720,  4800, 2895, 285},
    {"write_correct",        Button,   "Graph_Test1_Frame", 10200, 5280, 1815, 495},
    // Not in the design: how the last correction write ended, where its bar was.
    {"Correction_Result_Label", Label, "Graph_Test1_Frame", 9720,  4800, 2895, 285, nullptr, Default, NoColour, NoColour, Centre | Hidden},

});

// Under the grid of parameters (page_rows.cpp).
constexpr auto afterGrid = std::to_array<Control>({
    // name                  kind        parent     x      y     w     h     text                    font     fore      back      flags
    {"ProgressBar1",         Progress, "Set_Para_Frame", 2400, 3120, 2655, 285},
    // Not in the design: how the last parameter write ended, where its bar was.
    {"Write_Result_Label",   Label,    "Set_Para_Frame", 2400, 3120, 2655, 285, nullptr, Default, NoColour, NoColour, Centre | Hidden},
    // Not in the design: whether the page's port is open, over the communication frame (the
    // status bar that says it on the test page lies outside this page's window).
    {"Port_State_Label",     Label,    "Set_Para_Frame", 120,  3120, 2220, 285},

    // ---- Parameter page: AC options, the carried option groups, buttons, communication.
    {"Frame13",              Group,  "Set_Para_Frame", 3720, 3360, 2895, 1695},
    // The list is wider than designed, to the left up to its caption's text and to the frame's
    // edge, so that the English entries show whole.
    {"Label65",              Label,  "Frame13", 240,  480,  960,  255},
    {"AC_Combo",             Combo,  "Frame13", 1140, 480,  1740, 300},
    {"Label81",              Label,  "Frame13", 240,  1200, 1200, 255},
    {"Check1",               Check,  "Frame13", 1440, 1080, 375,  495},

    {"Frame4",               Group,  "Set_Para_Frame", 3480, 3720, 1335, 1095, nullptr,      Default, NoColour, NoColour, Hidden},
    {"Label33",              Label,  "Frame4", 240,  360,  720, 240},
    {"Option4",              Radio,  "Frame4", 960,  360,  255, 255},
    {"Label41",              Label,  "Frame4", 240,  720,  720, 240},
    {"Option5",              Radio,  "Frame4", 960,  720,  255, 255},

    {"Frame9",               Group,  "Set_Para_Frame", 9000, 600,  1572, 1695, nullptr,  Default, NoColour, NoColour, Hidden},
    {"Label25",              Label,  "Frame9", 240,  360,  960, 240},
    {"Option1",              Radio,  "Frame9", 1200, 300,  255, 255, nullptr, Default, NoColour, NoColour, Checked},
    {"Label26",              Label,  "Frame9", 255,  720,  945, 240},
    {"Option2",              Radio,  "Frame9", 1200, 660,  255, 255},
    {"Label27",              Label,  "Frame9", 240,  1080, 960, 240},
    {"Option3",              Radio,  "Frame9", 1200, 1020, 255, 255},

    {"Min_Command",          Button, "Set_Para_Frame", 6960, 240,  1575, 495},
    {"Max_Command",          Button, "Set_Para_Frame", 6960, 840,  1575, 495},
    {"Read_Command",         Button, "Set_Para_Frame", 6960, 1440, 1575, 495},
    {"Write_Command",        Button, "Set_Para_Frame", 6960, 2040, 1575, 495},
    {"Restore_Command",      Button, "Set_Para_Frame", 6960, 2640, 1575, 495},
    {"Save_Protect_Command", Button, "Set_Para_Frame", 6960, 3360, 1575, 495},
    {"Load_Protect_Command", Button, "Set_Para_Frame", 6960, 4080, 1575, 495},

    {"Frame7",               Group,  "Set_Para_Frame", 120, 3360, 3255, 1695},
    {"Label28",              Label,  "Frame7", 120,  480,  1095, 255, nullptr,   Default, NoColour, NoColour, Centre},
    {"Com_Combo",            Combo,  "Frame7", 1200, 430,  1695, 300},
    {"Label29",              Label,  "Frame7", 120,  840,  1095, 255, nullptr,   Default, NoColour, NoColour, Centre},
    {"Label35",              Label,  "Frame7", 1200, 840,  615,  255, "9600",    Default, Red},
    {"Label30",              Label,  "Frame7", 1800, 840,  855,  255},
    {"Label36",              Label,  "Frame7", 2640, 840,  495,  255, nullptr,   Default, Red},
    {"Label31",              Label,  "Frame7", 120,  1200, 1095, 255, nullptr,   Default, NoColour, NoColour, Centre},
    {"Label37",              Label,  "Frame7", 1320, 1200, 375,  255, nullptr,   Default, Red},
    {"Label32",              Label,  "Frame7", 1800, 1200, 975,  255},
    {"Label38",              Label,  "Frame7", 2640, 1200, 495,  255, nullptr,   Default, Red},
    {"Write_Label",          Label,  "Frame7", 1440, 120,  1695, 255},
});
// clang-format on

} // namespace

// The three pages and the two frames that the other tables hang from. Frame11 starts at 6240
// twips, 416 pixels, while Graph_Test1_Frame's 6285 twips end at 419 pixels. The status bar, built
// later, therefore lies above the last three pixels of the test page.
std::span<const Control> mainWindowBackground() {
    // A span over a constexpr array with static storage, so it stays valid for the whole run and
    // may be kept by the caller.
    return background;
}
// Must be built after mainWindowBackground(), because every row here names ATS_Picture(1) or
// Frame5 as its parent.
std::span<const Line> mainWindowLines() {
    return lines;
}
// One table in the order fixed controls, parameter grid, then afterGrid, and that order decides
// stacking. Write_Result_Label shares ProgressBar1's rectangle and follows it, so it lies above
// the bar; Correction_Result_Label lies above ProgressBar2 the same way. Any afterGrid row that
// overlaps a grid row also lies above it.
std::span<const Control> mainWindowControls() {
    // Built once, on the first call, through a static local, whose initialisation C++ runs exactly
    // once even under concurrent calls. Every later call returns the same vector.
    static const std::vector<Control> all = [] {
        // The fixed rows are copied by value, and their name and text pointers still point at
        // string literals. keyboard.cpp's test-page tab chain finds the correction boxes and write
        // buttons of these rows by objectName and asserts each exists, so renaming one here needs
        // the same change there.
        std::vector<Control> out(controls.begin(), controls.end());
        const std::span<const Control> grid = parameterGrid();
        out.insert(out.end(), grid.begin(), grid.end());
        // The afterGrid names Com_Combo, AC_Combo, Check1 and the seven command buttons form the
        // tail of keyboard.cpp's parameter-page tab chain. That chain also finds them by
        // objectName and asserts each one.
        out.insert(out.end(), afterGrid.begin(), afterGrid.end());
        return out;
    }();
    // The span refers into the static vector, which nothing changes after its one initialisation,
    // so it stays valid for the rest of the run.
    return all;
}

} // namespace qmx::ui
