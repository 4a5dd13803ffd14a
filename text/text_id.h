// The identifiers of the operator texts that the Qt-free core and korvalin-cli produce. Each names
// one entry of the catalogue (text/catalogue.cpp); its arguments fill %1, %2, ... in the text.
#pragma once

#include <cstddef>

namespace korvalin {

enum class TextId {
    // The job's outcome and the refusals before it.
    WriteSucceeded,
    DeviceLocked,
    WriteFailed,
    WriteFailedStatus,
    NoDevice,
    ImageTooLarge,
    CloseWhileWriting,
    ProtectedSectorsNotWritten,
    // The image against the device.
    VersionIncompatible,
    BadImageFile,
    FamilyIncompatible,
    // The choice of sector map.
    MapByPartId,
    MapBySuffixNoPart,
    MapBySuffixUnknownPart,
    // The job's log.
    JobStarted,
    JobException,
    JobUnknownException,
    JobFinished,
    SectorReadOnly,
    SectorRewrite,
    SectorEmpty,
    SectorErasing,
    SectorEraseProtected,
    SectorEraseOk,
    SectorEraseFailed,
    SectorWriting,
    SectorWritePart,
    SectorWriteProtected,
    SectorWritten,
    SectorWriteError,
    SectorOnlyErase,
    NoSectorMap,
    NoSuchSector,
    SectorOutsideImage,
    DivisionByZero,
    // Identification and the boot-loader start.
    NoVersionReply,
    SendingLoaderStart,
    NoAnswer,
    LoaderStarted,
    Reconnect,
    LoaderStartFailed,
    UnknownAnswer,
    DeviceGone,
    OpenFailed,
    // The bridge vendor's library (the D2XX backend).
    BridgeLibraryNotLoaded,
    BridgeLibraryCallMissing,
    // The history of jobs.
    HistoryOff,
    HistoryRestarted,
    // Start-up.
    UnknownLanguage,
    NoDisplay,
    // korvalin-cli's own words: a run's lines on the terminal.
    CliIdentified,
    CliLoaderStarted,
    CliRefused,
    CliInterrupted,
    CliInterruptedAgain,
    CliWarning,
    CliNoDeviceListed,
    CliSummary,
    CliCountWritten,
    CliCountIdentified,
    CliCountFailed,
    CliCountRefused,
    CliResultWritten,
    CliResultIdentified,
    CliResultFailed,
    CliResultRefused,
    // korvalin-cli: the choice of devices and why one is not written.
    CliNoSuchSerial,
    CliNoDeviceAttached,
    CliSeveralDevices,
    CliSerialNotNumber,
    CliNoFirmwareVersion,
    CliPlugNotHeard,
    CliDuplicateSerial,
    CliInterruptedBeforeJob,
    // korvalin-cli history: its errors and the headings of its table.
    CliHistoryNotBuilt,
    CliHistoryUnreadable,
    CliColumnStarted,
    CliColumnStation,
    CliColumnSource,
    CliColumnSerial,
    CliColumnImage,
    CliColumnResult,
    CliColumnBlocks,
    CliColumnSeconds,
    CliColumnMessage,
    // korvalin-cli: why an image file is refused.
    CliImageTooShort,
    CliImageLengthMismatch,
    CliImageChecksumMismatch,
    CliImageHeaderPastEnd,
    CliImageBadLabel,
    // korvalin-cli --help and its checks of option values.
    CliAbout,
    CliHelpList,
    CliHelpIdentify,
    CliHelpWrite,
    CliHelpImage,
    CliHelpSerial,
    CliHelpAll,
    CliHelpJson,
    CliHelpSimulate,
    CliHelpWait,
    CliHelpDontCheckVersion,
    CliHelpHistory,
    CliHelpSince,
    CliHelpUntil,
    CliHelpResult,
    CliHelpLimit,
    CliHelpHistoryJson,
    CliHelpCsv,
    CliNotADate,
    CliNotAResult,
    CliNotACount,
    CliEmptySerial,
    CliOptionAsValue,
    CliOutputFailed,
    Count  // not a text: the number of texts
};

inline constexpr size_t kTextCount = static_cast<size_t>(TextId::Count);

}  // namespace korvalin
