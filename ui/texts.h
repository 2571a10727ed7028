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
    // Why a port operation failed, by the kind of failure.
    PortErrorMissing,
    PortErrorBusy,
    PortErrorPermission,
    PortErrorClosed,
    PortErrorLost,
    PortErrorFailed,
    PortErrorEnding,
    PortErrorReason, // %1 one of the above, %2 the system's own words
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
    // The command line, qmx920-cli. %1 is the port ("COM3") wherever a line names one.
    CliUsage,          // the whole --help text
    CliUsageHint,      // follows a usage error
    CliNoCommand,      //
    CliUnknownCommand, // %1 the word
    CliUnknownOption,  // %1 the option, %2 the command
    CliMissingValue,   // %1 the option
    CliBadPortList,    // %1 the text
    CliPortTwice,      // %1 "COMn"
    CliNeedsPorts,     // %1 the command
    CliNeedsFile,      // %1 the command
    CliExtraArgument,  // %1 the argument
    CliBadNumber,      // %1 the option, %2 the text, %3 and %4 the range
    CliCountOrSeconds, //
    CliBadLanguage,    // %1 the text
    CliBadSwitching,   // %1 the text
    CliOutputPerPort,  // -o with several ports and no {com} in the name
    CliFileRefused,    // %1 the file, %2 why
    CliPasswordPrompt,
    CliPasswordWrong,
    CliPasswordMissing,    // no line on standard input
    CliPortNoDevice,       // %1, %2 the link that would map it
    CliPortCannotOpen,     // %1, %2 the device, %3 why
    CliPortLost,           // %1, %2 why
    CliNoReply,            // %1, %2 the function
    CliReadDone,           // %1, %2 how many values
    CliReadSaved,          // %1, %2 how many values, %3 the file
    CliReadNotSaved,       // %1, %2 why
    CliReportSaved,        // %1, %2 the PDF file
    CliReportNeedsOutput,  //
    CliReadRefused,        // %1, %2 the parameter, %3 the value, %4 and %5 the range
    CliReadTooLarge,       // %1, %2 the parameter
    CliValue,              // %1, %2 the item, %3 its name, %4 the value
    CliWriteVerified,      // %1, %2 how many items
    CliWriteUnchecked,     // %1, %2 how many items
    CliWriteDiffers,       // %1, %2 how many items written, %3 how many differ
    CliWriteHeld,          // %1, %2 the item, %3 its name, %4 sent, %5 held
    CliWriteNotCarried,    // %1, %2 the item, %3 its name, %4 sent
    CliWriteNotVerified,   // %1, %2 how many items
    CliWriteStopped,       // %1, %2 the item, %3 its name, %4 tries, %5 written, %6 not written
    CliWriteNoBackup,      // %1, %2 the function
    CliWriteBackupNotKept, // %1, %2 why
    CliWritePortFailed,    // %1, %2 the items written
    CliWriteInterrupted,   // %1, %2 the items written, %3 those not written
    CliBackupKept,         // %1, %2 the backup file
    CliDiffSame,           // %1, %2 how many values, %3 the file
    CliDiffDiffers,        // %1, %2 how many differ, %3 how many compared, %4 the file
    CliDiffItem,           // %1, %2 the item, %3 its name, %4 the file's value, %5 the controller's
    CliCommandConfirmed,   // %1, %2 the command
    CliCommandNotConfirmed, // %1, %2 the command
    CliPortUsable,          // %1, %2 the device
    CliPortAbsent,          // %1, %2 the device
    CliPortRefused,         // %1, %2 the device; the fix follows
    CliPortNotOpened,       // %1, %2 the device, %3 why
    CliProgress,            // %1, %2 the item's place, %3 how many, %4 its name
    CliMonitorSources, // %1, %2 the time, %3 and %4 source I phases and closing, %5 and %6 source
                       // II
    CliMonitorDelays,  // %1 the three delays
    CliMonitorCorrections, // %1 the six corrections
    CliMonitorStatus,      // %1 the status fields
    CliMonitorVersion,     // %1 the version
    CliMonitorEnd,         // %1, %2 ticks, %3 ticks without any reply
    CliCsvCannotOpen,      // %1 the file, %2 why
    // Checked writes: the backup before, the read-back after, what a write that ended early left.
    WriteWithoutBackup,    // the question when no backup could be made
    HiddenItemsUnreadable, // the hidden items unknown and the controller unread: nothing sent
    WriteCheckTitle,       // title of the read-back's messages
    WriteDiffers,          // heads the list of differences
    DifferenceLine,        // %1 the item, %2 the value sent, %3 the value held
    DifferenceNotRead,     // %1 the item, %2 the value sent: the read-back did not carry it
    WriteNotVerified,      // every item confirmed, the read-back unanswered
    ReadBackPortFailed,    // every item confirmed, the port failed during the read-back
    WriteCancelledAt,      // %1 the item at which the operator cancelled
    WritePortFailed,       // the port failed during the write
    WriteStoppedHere,      // after a value refused in the middle of a write
    WrittenAndNot,         // %1 the items written and confirmed, %2 those not written
    RestoreOffer,          // %1 the backup's time
    RestoreVerified,
    RestoreUnchecked,
    WriteVerifiedNote,  // %1 the time: left on the page after a write whose read-back matched
    WriteUncheckedNote, // %1 the time: the same after a write without read-back
    // The tools.
    MenuCompare,
    MenuCompareFile,
    MenuBackups,
    MenuVerify,
    CompareItem, // column headings
    ComparePage,
    CompareFile,
    CompareBackup,
    CompareController,
    CompareMark,
    CompareDiffers, // the mark of a row that differs
    NotInFile,
    NotInBackup,
    KeptFromController, // a hidden item the page has not read: the write keeps the controller's
    CompareDifferCount, // %1 the number of rows that differ
    CompareAllSame,
    CompareFileTitle,   // %1 the file
    CompareBackupTitle, // %1 the backup's time
    BackupTime,         // column headings of the backups
    BackupPort,
    BackupVersion,
    VersionUnknown,
    BackupsEmpty,
    BackupLoad,
    Close,
    BackupLoaded,
    BackupLoadedTitle,
    BackupCannotLoad,   // %1 the file, %2 why
    BackupValueRefused, // %1 the item, %2 its value, %3 and %4 the range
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
    FieldStatus,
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
    // Work in progress and its end.
    BusyReadingController, // the report's read of the controller
    BusyDrawingReport,     // the report's pages being drawn and saved
    ReportSaved,           // %1 the file
    OpenSavedFile,
    OpenSavedFolder,
};

QString text(Text t, Language l);
// Two sentences one after the other, with the blank English puts between them.
QString sentences(const QString &first, const QString &second, Language l);

} // namespace qmx
