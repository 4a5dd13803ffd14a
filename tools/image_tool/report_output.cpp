// JSON and plain-text forms of an image report.
#include "tools/image_tool/report_output.h"

#include <optional>

#include "tools/image_tool/text_escape.h"

namespace korvalin::image_tool {

namespace {

std::string JsonValue(bool value) {
    return value ? "true" : "false";
}
std::string JsonValue(const std::string& value) {
    return JsonString(value);
}
std::string JsonValue(uint32_t value) {
    return std::to_string(value);
}
std::string JsonValue(uint16_t value) {
    return std::to_string(value);
}

template <typename T>
std::string JsonValue(const std::optional<T>& value) {
    return value ? JsonValue(*value) : "null";
}

// Appends "key":value, with a comma before every member but the first.
class JsonObject {
  public:
    template <typename T>
    void Add(std::string_view key, const T& value) {
        text_ += text_.size() > 1 ? "," : "";
        text_ += JsonString(key) + ":" + JsonValue(value);
    }
    std::string Close() { return text_ + "}\n"; }

  private:
    std::string text_ = "{";
};

std::string Line(std::string_view name, const std::string& value) {
    std::string line = "  ";
    line += name;
    line.append(name.size() < 14 ? 14 - name.size() : 1, ' ');
    return line + value + "\n";
}

std::string VersionLine(const ImageReport& r) {
    const std::string suffix =
        r.Suffix->empty() ? "no suffix" : "suffix \"" + PrintableText(*r.Suffix) + "\"";
    return PrintableText(*r.Version) + " (family \"" + PrintableText(*r.Family) + "\", number " +
           std::to_string(*r.Number) + ", " + suffix + ")";
}

}  // namespace

std::string ReportJson(const ImageReport& r) {
    JsonObject json;
    json.Add("valid", r.Valid);
    json.Add("reason", r.Reason);
    json.Add("label", r.Label);
    json.Add("version", r.Version);
    json.Add("family", r.Family);
    json.Add("number", r.Number);
    json.Add("suffix", r.Suffix);
    json.Add("has_date", r.HasDate);
    json.Add("date", r.Date);
    json.Add("total_length", r.TotalLength);
    json.Add("payload_size", r.PayloadSize);
    json.Add("checksum", r.Checksum);
    json.Add("checksum_covers", r.ChecksumCovers);
    return json.Close();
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
        text += Line("date", !*r.HasDate ? "none"
                             : r.Date    ? "\"" + PrintableText(*r.Date) + "\""
                                         : "present (not read)");
    }
    if (r.TotalLength) {
        std::string length = std::to_string(*r.TotalLength) + " bytes";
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
