// The bench file: which simulated devices exist and how each behaves (format in docs/simulator.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_device.h"

namespace korvalin {

// Names the bench file; without it the bench holds the one default device.
inline constexpr const char* kBenchFileVariable = "KORVALIN_SIM";

struct BenchConfigResult {
    bool Ok = false;
    std::vector<SimDeviceConfig> Devices;  // in the file's order
    std::string Error;                     // names the line, when not Ok
};

// One device "Velmorant", serial 00123, in its boot loader, firmware TAVI-2.18, part LPC1768.
std::vector<SimDeviceConfig> DefaultBench();

// Reads the text of a bench file; every refusal names its line ("line 7: ...").
BenchConfigResult ParseBenchConfig(std::string_view text);
// The text of a bench file as it was read, or why it could not be (naming the file).
struct BenchFileText {
    bool Ok = false;
    std::string Text;
    std::string Error;
};
// Reads the file's text: a regular file of bounded size only.
BenchFileText ReadBenchFileText(const std::string& path);
// Reads the text of the file at path: errors start with the path, relative flash file names are
// taken from the file's folder.
BenchConfigResult ParseBenchFile(const std::string& path, std::string_view text);
// Reads the file; errors start with its path. Relative flash file names are taken from the
// file's folder.
BenchConfigResult ReadBenchConfig(const std::string& path);
// The file named by KORVALIN_SIM, or the default bench when the variable is unset or empty.
BenchConfigResult BenchConfigFromEnvironment();

}  // namespace korvalin
