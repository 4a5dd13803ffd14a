// Reads the bench file: INI sections, one per device, with line numbers kept for every refusal.
#include "sim/bench_config.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "files/regular_file.h"
#include "sim/text_parse.h"

namespace korvalin {
namespace {

// Turns the text of a bench file into a list of simulated device configurations, or into one error
// text. BenchConfigFromEnvironment picks the file, ReadBenchFileText loads it, and
// ParseBenchConfig feeds it line by line to a BenchParser. Each key is looked up in a table whose
// reader function checks the value and stores it in the open section's device. Checks that need
// the whole section or the earlier ones run when that section closes, at the next header or at the
// end of the text. An empty string means success throughout the parser, and the first error ends
// the parse.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Largest bench file read; a hand-written bench is a few kilobytes.
constexpr size_t kMaxBenchFileBytes = 1024 * 1024;

// Reads one key's value into the device; an error text, empty when it is fine.
using ValueReader = std::string (*)(std::string_view value, SimDeviceConfig& device);

// Takes any text, an empty one included, so it has no error to report.
std::string ReadDescription(std::string_view value, SimDeviceConfig& device) {
    device.Description = value;
    return {};
}

std::string ReadSerial(std::string_view value, SimDeviceConfig& device) {
    if (value.empty()) {
        return "empty serial number";
    }
    device.Serial = value;
    return {};
}

std::string ReadMode(std::string_view value, SimDeviceConfig& device) {
    // Lowered first, so "Loader" and "LOADER" are accepted too.
    const auto word = AsciiLower(value);
    if (word == "loader") {
        device.Mode = SimMode::Loader;
    } else if (word == "application") {
        device.Mode = SimMode::Application;
    } else {
        return "mode must be 'loader' or 'application'";
    }
    return {};
}

std::string ReadFirmware(std::string_view value, SimDeviceConfig& device) {
    device.Firmware = value;
    return {};
}

std::string ReadLoader(std::string_view value, SimDeviceConfig& device) {
    device.Loader = value;
    return {};
}

std::string ReadPartId(std::string_view value, SimDeviceConfig& device) {
    const auto number = ParseNumber(value);
    if (!number) {
        return "partid must be a decimal or 0x hexadecimal number of 32 bits";
    }
    device.PartId = *number;
    return {};
}

// Accepts commas, blanks or both between numbers: "1, 3" becomes "1  3", and the empty piece
// between the two blanks is skipped. An empty value leaves the list empty.
std::string ReadProtected(std::string_view value, SimDeviceConfig& device) {
    std::string spaced(value);
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    device.Protected.clear();
    for (const auto piece : SplitText(spaced, ' ')) {
        const auto word = TrimBlanks(piece);
        if (word.empty()) {
            continue;
        }
        const auto number = ParseNumber(word);
        // Only makes sure the number fits the 16-bit cast below. Whether the device has such a
        // sector is checked in CloseSection, once its other keys are known.
        if (!number || *number > 0xFFFF) {
            return "'" + std::string(word) + "' is not a sector number";
        }
        device.Protected.push_back(static_cast<uint16_t>(*number));
    }
    return {};
}

std::string ReadLocked(std::string_view value, SimDeviceConfig& device) {
    const auto word = AsciiLower(value);
    if (word != "true" && word != "false") {
        return "locked must be 'true' or 'false'";
    }
    device.Locked = word == "true";
    return {};
}

std::string ReadLatency(std::string_view value, SimDeviceConfig& device) {
    const auto word = AsciiLower(value);
    if (word == "none") {
        device.Latency = SimLatency::None;
    } else if (word == "realistic") {
        device.Latency = SimLatency::Realistic;
    } else {
        return "latency must be 'none' or 'realistic'";
    }
    return {};
}

std::string ReadLatencyTimer(std::string_view value, SimDeviceConfig& device) {
    const auto number = ParseNumber(value);
    // The upper bound keeps the cast to uint8_t lossless; 0 is refused as well.
    if (!number || *number < 1 || *number > 255) {
        return "latency_timer must be a number of milliseconds from 1 to 255";
    }
    device.LatencyTimerMs = static_cast<uint8_t>(*number);
    return {};
}

std::string ReadFaults(std::string_view value, SimDeviceConfig& device) {
    auto parsed = ParseFaultScript(value);
    if (!parsed.Ok) {
        return parsed.Error;
    }
    device.Faults = std::move(parsed.Script);
    return {};
}

// Keeps the name as written; ParseBenchFile later resolves a relative one against the bench file's
// folder.
std::string ReadFlash(std::string_view value, SimDeviceConfig& device) {
    if (value.empty()) {
        return "empty flash file name";
    }
    device.FlashPath = value;
    return {};
}

std::string ReadPlugged(std::string_view value, SimDeviceConfig& device) {
    const auto word = AsciiLower(value);
    if (word != "yes" && word != "no") {
        return "plugged must be 'yes' or 'no'";
    }
    device.Plugged = word == "yes";
    return {};
}

std::string ReadPort(std::string_view value, SimDeviceConfig& device) {
    // An empty port must not be stored: CheckPort takes it as "not given" and would put the
    // section's name there without a word.
    if (value.empty()) {
        return "empty port";
    }
    device.Port = value;
    return {};
}

struct KeyReader {
    std::string_view Key;
    ValueReader Read;
};

// Keys must be in lower case here, because KeyValue lowers the file's key before comparing. The
// array size must match the entries: a spare slot would have an empty key and a null reader, and a
// line such as "= x" would then call it.
constexpr std::array<KeyReader, 14> kKeys{{
    {"description", ReadDescription},
    {"serial", ReadSerial},
    {"mode", ReadMode},
    {"firmware", ReadFirmware},
    {"loader", ReadLoader},
    {"partid", ReadPartId},
    {"protected", ReadProtected},
    {"locked", ReadLocked},
    {"latency", ReadLatency},
    {"latency_timer", ReadLatencyTimer},
    {"faults", ReadFaults},
    {"flash", ReadFlash},
    {"plugged", ReadPlugged},
    {"port", ReadPort},
}};

// One [section] while it is read: the device and where its keys stood.
struct Section {
    // Begins with the defaults of SimDeviceConfig; a key in the file replaces only its own field.
    SimDeviceConfig Device;
    std::string Name;
    int SerialLine = 0;     // the header's line while the serial is the default
    int ProtectedLine = 0;  // 0 while no sector is protected
    int PortLine = 0;       // the header's line while the port is the default
    // The lowered keys seen so far, so "Serial" and "serial" in one section count as a repeat.
    std::set<std::string> Keys;
};

std::string AtLine(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Holds one open section and the devices already closed. Call Line for each line in order, then
// Finish, then Devices. After an error the parser is left midway and its devices are not to be
// used.
class BenchParser {
  public:
    // An error text naming the line, empty when the line is fine.
    std::string Line(int number, std::string_view text);
    std::string Finish();
    // Moves the list out, so call it once, after Finish has succeeded.
    std::vector<SimDeviceConfig> Devices() { return std::move(devices_); }

  private:
    std::string Header(int number, std::string_view text);
    std::string KeyValue(int number, std::string_view text);
    std::string CloseSection();
    std::string CheckPort();

    // Empty until the first header; CloseSection empties it again once the device has been
    // accepted.
    std::optional<Section> section_;
    std::vector<SimDeviceConfig> devices_;
    std::vector<std::pair<std::string, std::string>> serials_;  // serial, section name
    std::vector<std::pair<std::string, std::string>> ports_;    // plugged in: port, section name
};

// Comments are recognised only at the start of a line. A ';' or '#' after a value is part of that
// value.
std::string BenchParser::Line(int number, std::string_view text) {
    const auto line = TrimBlanks(text);
    if (line.empty() || line.front() == ';' || line.front() == '#') {
        return {};
    }
    return line.front() == '[' ? Header(number, line) : KeyValue(number, line);
}

std::string BenchParser::Header(int number, std::string_view text) {
    // Also refuses a lone "[", so the text has at least two characters below and size() - 2 cannot
    // wrap. "[]" passes here and is refused as an empty name.
    if (text.back() != ']') {
        return AtLine(number, "']' missing at the end of the section header");
    }
    const auto name = TrimBlanks(text.substr(1, text.size() - 2));
    if (name.empty()) {
        return AtLine(number, "empty section name");
    }
    // The previous section is checked only now, so this error can name a line above the current
    // one.
    if (auto error = CloseSection(); !error.empty()) {
        return error;
    }
    section_.emplace();
    section_->Name = name;
    // Until a key gives its own line, a clash over the serial or port is reported at the header.
    section_->SerialLine = number;
    section_->PortLine = number;
    return {};
}

std::string BenchParser::KeyValue(int number, std::string_view text) {
    // Splits at the first '=', so "description = a=b" gives the value "a=b".
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return AtLine(number, "expected 'key = value' or '[device]'");
    }
    const auto key = AsciiLower(TrimBlanks(text.substr(0, equals)));
    const auto value = TrimBlanks(text.substr(equals + 1));
    if (!section_) {
        return AtLine(number, "key '" + key + "' before the first [device] section");
    }
    const auto* reader =
        std::find_if(kKeys.begin(), kKeys.end(), [&](const KeyReader& k) { return k.Key == key; });
    if (reader == kKeys.end()) {
        return AtLine(number, "unknown key '" + key + "'");
    }
    if (!section_->Keys.insert(key).second) {
        return AtLine(number, "key '" + key + "' given twice in [" + section_->Name + "]");
    }
    if (auto error = reader->Read(value, section_->Device); !error.empty()) {
        return AtLine(number, key + ": " + error);
    }
    // These three keys are checked again in CloseSection, which needs their lines for its errors.
    if (key == "serial") {
        section_->SerialLine = number;
    } else if (key == "protected") {
        section_->ProtectedLine = number;
    } else if (key == "port") {
        section_->PortLine = number;
    }
    return {};
}

// Checks what needs the whole section: sectors against the device's map, unique serials and
// ports.
std::string BenchParser::CloseSection() {
    // No section is open at the first header, or at the end of a text without any.
    if (!section_) {
        return {};
    }
    const auto count = SectorCountOf(SectorsOf(section_->Device));
    for (const auto sector : section_->Device.Protected) {
        // Sectors count from 0: with 30 sectors, 29 is the last one accepted.
        if (sector >= count) {
            return AtLine(section_->ProtectedLine, "protected: sector " + std::to_string(sector) +
                                                       " is not in the map of [" + section_->Name +
                                                       "] (" + std::to_string(count) + " sectors)");
        }
    }
    const auto& serial = section_->Device.Serial;
    const auto same = std::find_if(serials_.begin(), serials_.end(),
                                   [&](const auto& s) { return s.first == serial; });
    if (same != serials_.end()) {
        return AtLine(section_->SerialLine, "serial '" + serial + "' of [" + section_->Name +
                                                "] is also [" + same->second + "]'s");
    }
    serials_.emplace_back(serial, section_->Name);
    if (auto error = CheckPort(); !error.empty()) {
        return error;
    }
    // The device is moved away here, so the serial reference above must not be used after this
    // line.
    devices_.push_back(std::move(section_->Device));
    section_.reset();
    return {};
}

// A port holds one device at a time: two plugged-in devices may not name the same one, while a
// device kept unplugged may wait for a port another one sits in.
std::string BenchParser::CheckPort() {
    SimDeviceConfig& device = section_->Device;
    // The default is filled in before the unplugged case returns, so an unplugged device has a
    // port name too. A plugged-in [left] without a port key takes "left" and clashes with another
    // plugged-in device that has "port = left".
    if (device.Port.empty()) {
        device.Port = section_->Name;
    }
    if (!device.Plugged) {
        return {};
    }
    const auto same = std::find_if(ports_.begin(), ports_.end(),
                                   [&](const auto& p) { return p.first == device.Port; });
    if (same != ports_.end()) {
        return AtLine(section_->PortLine, "port '" + device.Port + "' of [" + section_->Name +
                                              "] is also plugged-in [" + same->second + "]'s");
    }
    ports_.emplace_back(device.Port, section_->Name);
    return {};
}

std::string BenchParser::Finish() {
    // The last section has no header after it to close it.
    return CloseSection();
}

}  // namespace

// Does not go through BenchParser, so no section name is filled in as its port.
std::vector<SimDeviceConfig> DefaultBench() {
    return {SimDeviceConfig{}};
}

BenchConfigResult ParseBenchConfig(std::string_view text) {
    BenchConfigResult result;
    // With the mark left in place, a first line "[device]" would not begin with '[' and would be
    // read as a key.
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        text.remove_prefix(kUtf8Bom.size());
    }
    BenchParser parser;
    int number = 0;
    for (auto line : SplitText(text, '\n')) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (auto error = parser.Line(number, line); !error.empty()) {
            result.Error = std::move(error);
            return result;
        }
    }
    if (auto error = parser.Finish(); !error.empty()) {
        result.Error = std::move(error);
        return result;
    }
    // A text without any section gets here too and gives Ok with an empty device list.
    result.Devices = parser.Devices();
    result.Ok = true;
    return result;
}

BenchConfigResult ParseBenchFile(const std::string& path, std::string_view text) {
    auto result = ParseBenchConfig(text);
    if (!result.Ok) {
        result.Error = path + ": " + result.Error;
    }
    // Flash files named without a folder live beside the bench file, wherever the tool runs.
    const auto folder = std::filesystem::path(path).parent_path();
    for (auto& device : result.Devices) {
        if (!device.FlashPath.empty() && std::filesystem::path(device.FlashPath).is_relative()) {
            // With "benches/a.ini", "left.bin" becomes "benches/left.bin". A bench path without a
            // folder leaves the name unchanged, relative to the working directory.
            device.FlashPath = (folder / device.FlashPath).string();
        }
    }
    return result;
}

BenchFileText ReadBenchFileText(const std::string& path) {
    // Only a regular file of bounded size is read: a FIFO, /dev/zero or a folder named here would
    // otherwise hang the start, fill the memory or pass for an empty bench.
    const FileReadResult file = ReadRegularFile(path, kMaxBenchFileBytes);
    if (file.Status != FileReadStatus::Read) {
        return {false, {}, path + ": cannot be read: " + file.Error};
    }
    return {true, file.Bytes, {}};
}

BenchConfigResult ReadBenchConfig(const std::string& path) {
    const BenchFileText file = ReadBenchFileText(path);
    if (!file.Ok) {
        BenchConfigResult result;
        // Already starts with the path, so it is passed on as it is.
        result.Error = file.Error;
        return result;
    }
    return ParseBenchFile(path, file.Text);
}

BenchConfigResult BenchConfigFromEnvironment() {
    const char* path = std::getenv(kBenchFileVariable);
    // Null is tested first, since an unset variable gives no string to look into.
    if (path == nullptr || *path == '\0') {
        return {true, DefaultBench(), {}};
    }
    return ReadBenchConfig(path);
}

}  // namespace korvalin
