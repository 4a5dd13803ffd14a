// An INI file with the semantics of the system profile functions: names matched without regard
// to letter case, entries kept in file order, every write reaching the file at once.
#pragma once

#include <string>
#include <vector>

namespace korvalin {

class ProfileFile {
  public:
    // Longest value a read returns, in bytes (the profile functions' 2048-byte buffer less the
    // terminating zero).
    static constexpr size_t kMaxValueLength = 2047;

    explicit ProfileFile(std::string path);

    const std::string& Path() const { return path_; }

    // The value of section/key, or fallback when the file, the section or the key is missing.
    // Values longer than kMaxValueLength are cut there (never inside a UTF-8 sequence).
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;

    // The key names of a section in the order in which they stand in the file.
    std::vector<std::string> ReadSectionKeys(const std::string& section) const;

    // Reads the file afresh, sets section/key (keeping the spelling of names already there) and
    // saves the whole file. False when the file cannot be read back or written; the file is then
    // left as it was.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);

  private:
    std::string path_;
};

// Cuts text to at most maxBytes without splitting a UTF-8 sequence.
std::string CutToLength(const std::string& text, size_t maxBytes);

}  // namespace korvalin
