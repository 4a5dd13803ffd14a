// What the one-device window shows, as one plain value: the view paints it and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvalin {

// What a label shows before anything is known.
inline constexpr const char* kNoValue = "------";

// The message line's colour: its own maroon until a message sets red or green.
enum class MessageColour { Plain, Error, Success };

struct MainFormState {
    // The device: its serial, firmware and boot-loader versions (lblSerial, lblDevVer,
    // lblLoaderVer).
    std::string Serial = kNoValue;
    std::string DeviceVersion = kNoValue;
    std::string LoaderVersion = kNoValue;
    // The current image: its version and date (lblFileVer, lblFirmwDate).
    std::string ImageVersion = kNoValue;
    std::string ImageDate = kNoValue;
    // The path box (edFWFile) as the system's bytes: its text and its recent-file list.
    std::string ImagePath;
    std::vector<std::string> RecentFiles;
    bool FileSelectorShown = true;  // the path box and the open button
    bool LoadEnabled = false;       // btnLoad
    bool FwOpenEnabled = true;      // btnFwOpen
    int Progress = 0;               // ProgressBar, 0 to 100
    // The message line (lblMessage).
    bool MessageShown = false;
    std::string Message;
    MessageColour Colour = MessageColour::Plain;
    // The log panel: whether it is open, and the log's lines (logMemo).
    bool LogVisible = false;
    std::vector<std::string> Log;
    // Rises when the log is cleared: the view then shows it afresh rather than appending.
    uint64_t LogClears = 0;
    // The window's caption.
    std::string Caption = "Korvalin";
};

}  // namespace korvalin
