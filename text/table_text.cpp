// Text made safe for a terminal or a spreadsheet.
#include "text/table_text.h"

#include <cstdio>
#include <string_view>

namespace korvalin {

// Rewrites text for display in three independent functions: one escapes control characters, one
// disarms formulas, one quotes CSV fields. A cell that needs both of the last two must pass
// through SpreadsheetSafe first, because CsvField's opening quote would hide the character it
// tests.
std::string VisibleText(const std::string& text, const std::string& kept) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8; C2 A9, a printable character, passes
        // unchanged.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        char escaped[8];
        if (c1) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          static_cast<unsigned char>(text[++i]));
            shown += escaped;
        } else if ((byte < 0x20 || byte == 0x7F) && kept.find(text[i]) == std::string::npos) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += text[i];
        }
    }
    return shown;
}

std::string SpreadsheetSafe(const std::string& text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos
               ? "'" + text
               : text;
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        // Quotes inside are doubled: a"b becomes "a""b".
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

}  // namespace korvalin
