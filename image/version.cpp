// Parsing and formatting of version labels.
#include "image/version.h"

#include "image/decimal_scan.h"

#include <cstddef>
#include <optional>

namespace korvalin {

namespace {

constexpr std::string_view kUnknownLabel = "Unknown";  // what a device without firmware reports
constexpr std::string_view kUnknownFamily = "unk";
constexpr std::string_view kUnknownText = "Empty";
constexpr uint16_t kUnknownNumber = 1;  // not 0, so the record does not count as "no version"
constexpr int64_t kMinorsPerMajor = 100;

// major * 100 + minor as 32-bit signed arithmetic would give it, keeping the low 16 bits. The sum
// is formed in 64 bits; its low 16 bits equal those of the wrapped 32-bit result.
uint16_t CombineNumber(int32_t major, int32_t minor) {
    const int64_t sum = int64_t{major} * kMinorsPerMajor + minor;
    return static_cast<uint16_t>(static_cast<uint64_t>(sum) & 0xFFFFu);
}

// Removes every digit and dot from the front, whatever the numbers read consumed.
std::string_view StripNumberCharacters(std::string_view rest) {
    size_t at = 0;
    while (at < rest.size() && (IsScanDigit(rest[at]) || rest[at] == '.')) {
        ++at;
    }
    return rest.substr(at);
}

}  // namespace

bool ParseVersion(TFirmwareVersion& v, std::string_view label) {
    if (label == kUnknownLabel) {
        v.Family = kUnknownFamily;
        v.Number = kUnknownNumber;
        return true;
    }
    const size_t dash = label.find('-');
    const bool hasDash = dash != std::string_view::npos;
    v.Family = hasDash ? label.substr(0, dash) : std::string_view{};
    const std::string_view rest = hasDash ? label.substr(dash + 1) : label;
    if (v.Family.empty()) {
        return false;
    }

    size_t pos = 0;
    const std::optional<int32_t> major = ScanDecimal(rest, pos);
    if (!major || pos >= rest.size() || rest[pos] != '.') {
        return false;
    }
    ++pos;
    const std::optional<int32_t> minor = ScanDecimal(rest, pos);
    if (!minor) {
        return false;
    }

    v.Number = CombineNumber(*major, *minor);
    const std::string_view suffix = StripNumberCharacters(rest);
    if (!suffix.empty()) {
        v.Suffix = suffix;
    }
    return true;
}

std::string FormatVersion(const TFirmwareVersion& v) {
    if (v.Family == kUnknownFamily) {
        return std::string(kUnknownText);
    }
    const unsigned major = v.Number / 100u;
    const unsigned minor = v.Number % 100u;
    return v.Family + "-" + std::to_string(major) + "." + std::to_string(minor) + v.Suffix;
}

}  // namespace korvalin
