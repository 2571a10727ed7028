#pragma once
// Every message of the tool in both languages, in one table keyed by what the message says.
// Texts with %1, %2... take their arguments with QString::arg in the order the enum notes.

#include "language.h"

#include <QString>

namespace qmx {

enum class Text {
    CommFail,        // after three unconfirmed tries of a write
    WriteErrorTitle, // title of the write failures and refusals
    NoPort,          // no usable serial port, or the chosen one cannot be opened
    NoPortTitle,
    NoPortEntry,       // the port list's placeholder when the scan found none
    NoResponse,        // a command or read without a usable answer
    NoResponseTitle,   //
    WriteConfirm,      // the question before every write
    WriteConfirmTitle, //
    ExitConfirm,       // the question before the program ends
    ExitTitle,
    WriteProgress,     // Write_Label during the parameter write: %1 the percentage
    WriteProgressDone, // the same with the "done" wording, Chinese in both languages: %1
    // A value refused before it is sent: %1 the box's name, %2 its text, %3 and %4 the range.
    ValueRefused,
    NothingSent,       // ends a refusal before the first frame
    WriteStoppedAfter, // ends a refusal during a write: %1 the items already written
    NoItemWritten,     // %1 of WriteStoppedAfter when the refused value was the first
    // A read reply holding a value the page cannot take: %1 the field, %2 the value, %3 and %4
    // the range.
    ReadFieldRefused,
    ReadFieldTooLarge,    // the same for a 16-bit field of 32768 or more: %1 the field
    PortAccessTitle,      // a serial port that is there but refused to this user
    PortRefused,          // %1 "COMn", %2 the device, %3 the user
    PortJoinGroup,        // %1 the device's group, %2 the user
    PortLogInAgain,       // %1 the group, %2 the user
    PortAskAdministrator, // %1 the group, %2 the user
    PortOpenTip,          // tooltips of the port's state: %1 "COMn"
    PortNoneTip,
    PortLostTip, // %1 "COMn"
    // The configuration file.
    ConfigErrorTitle,
    ConfigWrongFile,     // a file without the header: Chinese in both languages
    ConfigSaveRefused,   // %1 the box, %2 its text, %3 and %4 the range
    ConfigTooShort,      // %1 the field's number, %2 its name
    ConfigNotFiveDigits, // %1 the field's number, %2 its name, %3 its characters
    ConfigOutOfRange,    // %1, %2, %3 as above, %4 and %5 the range
    ConfigCannotSave,    // %1 the file, %2 why
    ConfigCannotRead,    // %1 the file, %2 why
    ConfigLoaded,        // the load's completion: the corrections were not applied
    ConfigLoadedTitle,
    // Why a path is not taken as a file.
    NotRegularFolder,
    NotRegularPipe,
    NotRegularDevice,
    NotRegularSocket,
    NotRegularOther,
    // The administrator's password setting that lets no password in: %1 the file.
    PasswordUnreadable, // %2 the system's reason
    PasswordNotAFile,
    PasswordNoRecord,
    PasswordMalformed,
    PasswordNothingUnlocks, // follows each of the four, with its separator
    MenuTools,              // the menu of the tools after the design's three entries
    // The diagnostics tools: their menu entries, also their windows' titles.
    MenuBusMonitor,
    MenuTrends,
    MenuReport,
    // The bus monitor's columns.
    ColumnTime,
    ColumnDirection,
    ColumnFunction,
    ColumnBytes,
    ColumnMeaning,
    ColumnCrc,
    ColumnRoundTrip,
    ColumnFate,
    DirectionSent,
    DirectionReceived,
    // What became of received bytes.
    FateTaken,
    FateWrongLength,
    FateBadCrc,
    FateWrongFunction,
    FateEchoDiffers,
    FateLate,
    FateNoReply,
    // The functions by code: 1, 2, 3, 4, 5, 10, 11, 12, 13 in this order.
    FunctionOptions,
    FunctionWrite,
    FunctionParams,
    FunctionDelays,
    FunctionCorrections,
    FunctionSource1,
    FunctionSource2,
    FunctionStatus,
    FunctionCommand,
    FunctionOther, // %1 the code
    // The switching commands by number: 0, 1, 3, 4.
    CommandCloseOnto1,
    CommandCloseOnto2,
    CommandAutomatic,
    CommandManual,
    CommandOther,        // %1 the number
    RequestWrite,        // %1 the item, %2 its name, %3 the value
    RequestCommand,      // %1 the number, %2 what it does
    ReplyToOther,        // a reply of function %1 (%2) while %3 was asked
    FieldOverflow,       // a 16-bit field of 32768 or more, where decoding stops
    EchoConfirms,        // an exact echo
    EchoByte,            // %1 offset, %2 sent, %3 received
    EchoLength,          // %1 bytes instead of %2
    CrcReceivedComputed, // %1 received, %2 computed
    CrcModbusOrder,      // the same two bytes, low byte first
    // Reply fields.
    FieldPhaseA,
    FieldPhaseB,
    FieldPhaseC,
    FieldClosing,
    FieldNormalDelay1,
    FieldNormalDelay2,
    FieldStartDelay,
    FieldLampsLit,
    FieldVersion,
    // What a lit lamp shows, in the order a status reply sets them (Shape5 ... Shape19).
    LampMainSource1,
    LampMainSource2,
    LampAutomatic,
    LampManual,
    LampOverVoltage1,
    LampUnderVoltage1,
    LampNormal1,
    LampPhaseLoss1,
    LampOverVoltage2,
    LampUnderVoltage2,
    LampNormal2,
    LampPhaseLoss2,
    LampClosed1,
    LampClosed2,
    LampGeneratorStart,
    // Values of the option items.
    PriorityNoMain, // code 1
    PrioritySource2,
    PrioritySource1,
    AcSinglePhase, // index 0
    AcThreePhase,
    GenContactOpen, // code 0
    GenContactClosed,
    MissPhaseOff,
    MissPhaseOn,
    ValueWithMeaning, // %1 the number, %2 what it means
    LabelValue,       // %1 a name, %2 its value
    SourceOne,        // the source names of the trend's curves
    SourceTwo,
    // The bus monitor window.
    MonitorPause,
    MonitorResume,
    MonitorClear,
    MonitorExport,
    MonitorFilter,
    MonitorAllFunctions,
    MonitorFrames, // %1 frames shown, %2 kept at most
    MonitorPaused,
    MonitorExportFilter,
    MonitorCannotExport, // %1 the file, %2 why
    CounterFunction,
    CounterSent,
    CounterAnswered,
    CounterNoReply,
    CounterBadCrc,
    CounterWrongLength,
    CounterOther,
    CounterMedian,
    CounterLargest,
    CountersSince, // %1 the date and time
    // The trends window and its log.
    TrendVoltageAxis,
    TrendTimeAxis,
    TrendLogStart,
    TrendLogStop,
    TrendLogRunning, // %1 the file, %2 the rows written
    TrendLogIdle,
    TrendLogFilter,
    TrendLogTitle,
    TrendLogCannotOpen,  // %1 the file, %2 why
    TrendLogForeignFile, // %1 the file
    TrendLogStopped,     // %1 the file, %2 why
    // The commissioning report.
    ReportSite,
    ReportSerial,
    ReportEngineer,
    ReportFilter,
    ReportTitle,
    ReportDateTime,
    ReportPort,
    ReportTool,
    ReportControllerVersion,
    ReportValuesHeading,
    ReportItem,
    ReportName,
    ReportValue,
    ReportUnit,
    ReportFactory,
    ReportDiffersNote,
    ReportSampleHeading,
    ReportSource,
    ReportDelaysLine,
    ReportCountersHeading,
    ReportTrendHeading, // %1 minutes
    ReportPage,         // %1 page, %2 pages
    ReportCannotSave,   // %1 the file, %2 why
    ReportNoValue,      // a value that did not come
};

QString text(Text t, Language l);
// Two sentences one after the other, with the blank English puts between them.
QString sentences(const QString &first, const QString &second, Language l);

} // namespace qmx
