// The command-line switches and the image file named on the command line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

// Set only by the command line, never turned off afterwards.
struct CommandLineSwitches {
    bool NoMessages = false;        // "nomessages": beeps and the message line, no message boxes
    bool AutoWrite = false;         // "autowrite": write as soon as a device is identified
    bool ExternFirmware = false;    // "externfirmware", or an image file named: write from a file
    bool DontCheckVersion = false;  // "dontcheckversion": skip the version rule
    bool Simulate = false;          // "simulate": work with the simulated devices
    std::string ImagePath;          // the last existing ".eraw" file named; empty when none
    // The word as given when the last word naming an ".eraw" file names none that exists: the
    // operator asked for an image that cannot be written, and no other may be taken in its place.
    std::string MissingImagePath;
};

// Reads the parameters after the program's own path. A parameter is lower-cased, skipped when
// empty, and loses one leading "/" or "-"; what remains is compared with the switch words. A
// parameter naming an existing file whose extension is ".eraw" (in any letter case) becomes the
// image path: first as given, since file names are case-sensitive and absolute paths begin with
// "/", and otherwise in the lower-cased form without its leading "/" or "-". A later file wins. A
// word ending in ".eraw" (any case) that names no existing file in either form is still an image
// named; when it is the last one, MissingImagePath holds it.
CommandLineSwitches ReadCommandLine(const std::vector<std::string>& parameters,
                                    const std::function<bool(const std::string&)>& isExistingFile);

// Lower-cases ASCII letters and the Cyrillic capitals of UTF-8 text; every other byte is kept.
std::string LowerCaseText(std::string_view text);

}  // namespace korvalin
