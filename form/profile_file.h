// An INI file with the semantics of the system profile functions: names matched without regard
// to letter case, entries kept in file order, every write reaching the file at once.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvalin {

// What one read of the file found. Values are bytes as they stand in the file, of any length and
// in any encoding; a zero byte ends its line's text, and the lines after it are kept.
class ProfileSnapshot {
  public:
    ProfileSnapshot();
    ~ProfileSnapshot();
    ProfileSnapshot(ProfileSnapshot&&) noexcept;
    ProfileSnapshot& operator=(ProfileSnapshot&&) noexcept;

    // The value of section/key, or fallback when the file, the section or the key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;

    // The key names of a section in the order in which they stand in the file.
    std::vector<std::string> ReadSectionKeys(const std::string& section) const;

  private:
    friend class ProfileFile;
    struct Store;
    std::unique_ptr<Store> store_;
};

// One change of a write: set section/key to Value, or remove the key when Value is empty.
struct ProfileChange {
    std::string Section;
    std::string Key;
    std::optional<std::string> Value;
};

class ProfileFile {
  public:
    explicit ProfileFile(std::string path);

    const std::string& Path() const { return path_; }

    // Reads the file once. A missing or unreadable file reads as empty.
    ProfileSnapshot Read() const;

    // One read each; see ProfileSnapshot.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback) const;
    std::vector<std::string> ReadSectionKeys(const std::string& section) const;

    // Reads the file afresh, applies the changes in order (keeping the spelling of names already
    // there, and every other entry byte for byte) and saves the whole file once: written beside,
    // flushed, renamed over it, so that a kill at any moment leaves the old or the new file. False
    // when the file cannot be read back or written; the file is then left as it was.
    bool Write(const std::vector<ProfileChange>& changes);
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);

  private:
    std::string path_;
};

}  // namespace korvalin
