// Reading the command line: switch words and the image file path.
#include "form/command_line.h"

#include <array>

namespace korvalin {
namespace {

// Pairs a word with a pointer to the bool it turns on, so that ReadCommandLine can set any switch
// from one loop.
struct SwitchWord {
    std::string_view Word;
    bool CommandLineSwitches::*Field;
};

// The words stay in lower case because they are compared with a lower-cased parameter. The size
// must match the rows: a spare entry would hold an empty word, which a lone "-" matches, and a
// null member pointer.
constexpr std::array<SwitchWord, 5> kSwitchWords{{
    {"nomessages", &CommandLineSwitches::NoMessages},
    {"autowrite", &CommandLineSwitches::AutoWrite},
    {"externfirmware", &CommandLineSwitches::ExternFirmware},
    {"dontcheckversion", &CommandLineSwitches::DontCheckVersion},
    {"simulate", &CommandLineSwitches::Simulate},
}};

// In lower case, since NamesImage lower-cases the path's extension before comparing.
constexpr std::string_view kImageExtension = ".eraw";

#ifdef _WIN32
// The colon ends a drive prefix, so "C:fw.eraw" has "fw.eraw" as its last element.
constexpr std::string_view kPathSeparators = "/\\:";
#else
constexpr std::string_view kPathSeparators = "/";
#endif

// From the last dot of the path's last element, dot included; empty when that element has none.
std::string_view PathExtension(std::string_view path) {
    // Only the last element is searched, so that a dot in a folder's name is not taken for an
    // extension: "/a.eraw/readme" has none.
    const size_t separator = path.find_last_of(kPathSeparators);
    const std::string_view name =
        separator == std::string_view::npos ? path : path.substr(separator + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool NamesImage(const std::string& path) {
    return LowerCaseText(PathExtension(path)) == kImageExtension;
}

bool IsImageFile(const std::string& path,
                 const std::function<bool(const std::string&)>& isExistingFile) {
    // The name is tested first, so the file system is asked only about paths ending in the image
    // extension.
    return NamesImage(path) && isExistingFile(path);
}

void TakeImagePath(CommandLineSwitches& switches, const std::string& path) {
    switches.ExternFirmware = true;
    switches.ImagePath = path;
    // An existing file overrides a missing one named before it. The reverse does not clear
    // ImagePath: both are then set, and the caller has to look at MissingImagePath first.
    switches.MissingImagePath.clear();
}

// UTF-8 lead bytes of U+0400..U+043F (the capitals and а..п) and of U+0440..U+047F.
constexpr unsigned char kCyrillicLead = 0xD0;
constexpr unsigned char kCyrillicLeadHigh = 0xD1;

// Lower-cases the Cyrillic capital whose UTF-8 bytes start at text[i] (lead byte 0xD0).
void LowerCyrillicAt(std::string& text, size_t i) {
    // The caller guarantees that text[i + 1] exists.
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x8F) {  // Ѐ..Џ (U+0400..U+040F) -> ѐ..џ (U+0450..U+045F)
        text[i] = static_cast<char>(kCyrillicLeadHigh);
        // Ё, the bytes D0 81, becomes ё, D1 91.
        text[i + 1] = static_cast<char>(next + 0x10);
    } else if (next >= 0x90 && next <= 0x9F) {  // А..П -> а..п, still led by 0xD0
        text[i + 1] = static_cast<char>(next + 0x20);
    } else if (next >= 0xA0 && next <= 0xAF) {  // Р..Я -> р..я, led by 0xD1
        text[i] = static_cast<char>(kCyrillicLeadHigh);
        // Р, the bytes D0 A0, becomes р, D1 80.
        text[i + 1] = static_cast<char>(next - 0x20);
    }
}

}  // namespace

std::string LowerCaseText(std::string_view text) {
    std::string lowered(text);
    // Replacements keep the length, so the index stays right. The second byte of a lowered letter
    // is visited next and left alone, being neither an ASCII capital nor 0xD0.
    for (size_t i = 0; i < lowered.size(); ++i) {
        const auto byte = static_cast<unsigned char>(lowered[i]);
        if (byte >= 'A' && byte <= 'Z') {
            lowered[i] = static_cast<char>(byte - 'A' + 'a');
            continue;
        }
        // A lead byte cut off at the end of the text is kept as it is.
        if (byte == kCyrillicLead && i + 1 < lowered.size()) {
            LowerCyrillicAt(lowered, i);
        }
    }
    return lowered;
}

CommandLineSwitches ReadCommandLine(const std::vector<std::string>& parameters,
                                    const std::function<bool(const std::string&)>& isExistingFile) {
    CommandLineSwitches switches;
    for (const std::string& parameter : parameters) {
        if (parameter.empty()) {
            continue;
        }
        std::string word = LowerCaseText(parameter);
        // front() needs the check for an empty parameter above. A lone "/" or "-" leaves an empty
        // word, which matches nothing.
        if (word.front() == '/' || word.front() == '-') {
            word.erase(0, 1);
        }
        if (IsImageFile(parameter, isExistingFile)) {
            TakeImagePath(switches, parameter);
        } else if (IsImageFile(word, isExistingFile)) {
            TakeImagePath(switches, word);
        } else if (NamesImage(parameter)) {
            switches.MissingImagePath = parameter;
        }
        for (const SwitchWord& entry : kSwitchWords) {
            if (word == entry.Word) {
                switches.*entry.Field = true;
            }
        }
    }
    return switches;
}

}  // namespace korvalin
