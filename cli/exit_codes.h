// The exit codes of korvalin-cli; the image tool uses the same numbers where they mean the same.
#pragma once

namespace korvalin::cli {

enum class ExitCode : int {
    Ok = 0,                  // every device written, or listed, or identified
    ImageRefused = 1,        // the version or family rule, or the size check, refused the image
    Usage = 2,               // the arguments do not make a command
    NoDevice = 3,            // no matching device, or the given serial is not attached
    DeviceFailed = 4,        // at least one device failed
    BadImage = 5,            // the image file is not a valid image or cannot be read
    BridgeUnavailable = 6,   // the bridge cannot be used: the vendor's library cannot be loaded
    OutputFailed = 7,        // stdout could not be written (closed or full); the jobs still ran
    CentralUnavailable = 8,  // history: the central database cannot be reached or used
    Interrupted = 130,       // a second SIGINT or SIGTERM ended the jobs that were still running
};

inline int ToInt(ExitCode code) {
    return static_cast<int>(code);
}

}  // namespace korvalin::cli
