// JSON and plain-text forms of an image report.
#include "tools/image_tool/report_output.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "tools/image_tool/text_escape.h"

namespace korvalin::image_tool {

namespace {

using Json = nlohmann::ordered_json;

// dump() throws on a string that is not valid UTF-8, so texts are converted here first; a stray
// byte 0xFF goes out as U+00FF. For a std::string this overload wins over the template below.
Json JsonValue(const std::string& value) {
    return Utf8OrLatin1(value);
}
template <typename T>
Json JsonValue(const T& value) {
    return value;
}
// An empty optional becomes null. A held value goes through JsonValue again, so an optional text
// still gets the UTF-8 conversion.
template <typename T>
Json JsonValue(const std::optional<T>& value) {
    return value ? JsonValue(*value) : Json(nullptr);
}

std::string Line(std::string_view name, const std::string& value) {
    std::string line = "  ";
    line += name;
    // Values start in one column: "date" gets 10 spaces to fill 14. A name of 14 characters or
    // more still gets one space, and the subtraction cannot wrap below zero.
    line.append(name.size() < 14 ? 14 - name.size() : 1, ' ');
    return line + value + "\n";
}

// Reads Version, Family, Number and Suffix without testing them, while ReportText tests Version
// alone: whoever fills the report must set the four together.
std::string VersionLine(const ImageReport& r) {
    const std::string suffix =
        r.Suffix->empty() ? "no suffix" : "suffix \"" + PrintableText(*r.Suffix) + "\"";
    return PrintableText(*r.Version) + " (family \"" + PrintableText(*r.Family) + "\", number " +
           std::to_string(*r.Number) + ", " + suffix + ")";
}

}  // namespace

Json ReportJsonObject(const ImageReport& r) {
    // The list becomes an object because each entry is a pair that starts with a string, and
    // ordered_json keeps the keys as written here. kInfoUsage names the same keys in the same
    // order, so change both together.
    return {
        {"valid", r.Valid},
        {"reason", JsonValue(r.Reason)},
        {"label", JsonValue(r.Label)},
        {"version", JsonValue(r.Version)},
        {"family", JsonValue(r.Family)},
        {"number", JsonValue(r.Number)},
        {"suffix", JsonValue(r.Suffix)},
        {"has_date", JsonValue(r.HasDate)},
        {"date", JsonValue(r.Date)},
        {"total_length", JsonValue(r.TotalLength)},
        {"payload_size", JsonValue(r.PayloadSize)},
        {"checksum", JsonValue(r.Checksum)},
        {"checksum_covers", JsonValue(r.ChecksumCovers)},
    };
}

std::string ReportJson(const ImageReport& r) {
    return ReportJsonObject(r).dump() + "\n";
}

std::string ReportText(const ImageReport& r, std::string_view fileName) {
    std::string text = PrintableText(fileName);
    text += r.Valid ? ": valid firmware image\n"
                    : ": not a valid firmware image: " + PrintableText(r.Reason) + "\n";
    if (r.Label) {
        text += Line("label", "\"" + PrintableText(*r.Label) + "\"");
    }
    if (r.Version) {
        text += Line("version", VersionLine(r));
    }
    if (r.HasDate) {
        // An unset HasDate prints no line at all. Otherwise false gives "none", true with a text
        // gives that text in quotes, and true without one says that it was not read.
        text += Line("date", !*r.HasDate ? "none"
                             : r.Date    ? "\"" + PrintableText(*r.Date) + "\""
                                         : "present (not read)");
    }
    if (r.TotalLength) {
        std::string length = std::to_string(*r.TotalLength) + " bytes";
        // The split is added when both parts are known; the length field alone is still worth a
        // line.
        if (r.HeaderLength && r.PayloadSize) {
            length += " (header " + std::to_string(*r.HeaderLength) + ", payload " +
                      std::to_string(*r.PayloadSize) + ")";
        }
        text += Line("length field", length);
    }
    if (r.Checksum && r.ChecksumCovers) {
        text += Line("checksum", Hex16(*r.Checksum) + " over the first " +
                                     std::to_string(*r.ChecksumCovers) + " bytes");
    }
    return text;
}

}  // namespace korvalin::image_tool
