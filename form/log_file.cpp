// Saving the log to a text file.
#include "form/log_file.h"

#include <cstdio>

namespace korvalin {

std::vector<std::string> SplitLogLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The bound includes text.size(), so a text ending in a break yields one more, empty piece:
    // "a\n" gives "a" and "", and the empty text gives "".
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Drops that one empty piece only, so blank lines before it still count: "a\n\n" gives "a" and
    // "".
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

std::string LogFileBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        // The CR is added here because the file is opened in binary mode, where no line ending is
        // translated.
        bytes += "\r\n";
    }
    return bytes;
}

bool WriteLogFile(const std::string& path, const std::vector<std::string>& lines) {
    // fopen "wb": created or truncated; others may read it meanwhile.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    for (const std::string& line : lines) {
        // Goes through LogFileBytes so that the line format is defined in one place.
        const std::string bytes = LogFileBytes({line});
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::fclose(file);
    return true;
}

}  // namespace korvalin
