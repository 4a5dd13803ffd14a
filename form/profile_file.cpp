// The settings file's INI store, over SimpleIni.
#include "form/profile_file.h"

// Only the 8-bit CSimpleIniA is used, so no wide-character converter is needed; Debian's header
// compiles its template bodies only on request.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <filesystem>
#include <list>
#include <system_error>
#include <utility>

#include "files/atomic_file.h"
#include "files/regular_file.h"
#include "files/settings_location.h"

namespace korvalin {

struct ProfileSnapshot::Store {
    CSimpleIniA Ini;
};

namespace {

enum class LoadOutcome { Loaded, Missing, Failed };

// CSimpleIniA matches section and key names without regard to ASCII letter case.
void Configure(CSimpleIniA& ini) {
    ini.SetUnicode(true);  // accept a UTF-8 signature at the start; bytes pass unchanged
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    ini.SetSpaces(false);  // "key=value", as the profile functions write it
    ini.SetQuotes(false);
}

// SimpleIni reads text up to its first zero byte. Here a zero byte ends only the text of its own
// line (as a C string ends there), so that the lines after it keep their entries.
std::string WithoutZeroBytes(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    size_t from = 0;
    for (size_t zero = bytes.find('\0'); zero != std::string::npos; zero = bytes.find('\0', from)) {
        text.append(bytes, from, zero - from);
        const size_t lineEnd = bytes.find('\n', zero);
        from = lineEnd == std::string::npos ? bytes.size() : lineEnd;
    }
    text.append(bytes, from);
    return text;
}

LoadOutcome Load(CSimpleIniA& ini, const std::string& path) {
    Configure(ini);
    const FileReadResult file = ReadRegularFile(path, kMaxSettingsFileBytes);
    if (file.Status == FileReadStatus::Missing) {
        return LoadOutcome::Missing;
    }
    if (file.Status != FileReadStatus::Read) {
        return LoadOutcome::Failed;
    }
    return ini.LoadData(WithoutZeroBytes(file.Bytes)) == SI_OK ? LoadOutcome::Loaded
                                                               : LoadOutcome::Failed;
}

bool Apply(CSimpleIniA& ini, const ProfileChange& change) {
    if (!change.Value) {
        ini.Delete(change.Section.c_str(), change.Key.c_str(), false);
        return true;
    }
    return ini.SetValue(change.Section.c_str(), change.Key.c_str(), change.Value->c_str()) >= 0;
}

}  // namespace

ProfileSnapshot::ProfileSnapshot() : store_(std::make_unique<Store>()) {}
ProfileSnapshot::~ProfileSnapshot() = default;
ProfileSnapshot::ProfileSnapshot(ProfileSnapshot&&) noexcept = default;
ProfileSnapshot& ProfileSnapshot::operator=(ProfileSnapshot&&) noexcept = default;

std::string ProfileSnapshot::ReadString(const std::string& section, const std::string& key,
                                        const std::string& fallback) const {
    const char* value = store_->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value == nullptr ? fallback : std::string(value);
}

std::vector<std::string> ProfileSnapshot::ReadSectionKeys(const std::string& section) const {
    std::vector<std::string> names;
    CSimpleIniA::TNamesDepend keys;
    if (!store_->Ini.GetAllKeys(section.c_str(), keys)) {
        return names;
    }
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& entry : keys) {
        names.emplace_back(entry.pItem);
    }
    return names;
}

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

ProfileSnapshot ProfileFile::Read() const {
    ProfileSnapshot snapshot;
    if (Load(snapshot.store_->Ini, path_) != LoadOutcome::Loaded) {
        snapshot.store_->Ini.Reset();
    }
    return snapshot;
}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
    return Read().ReadString(section, key, fallback);
}

std::vector<std::string> ProfileFile::ReadSectionKeys(const std::string& section) const {
    return Read().ReadSectionKeys(section);
}

bool ProfileFile::Write(const std::vector<ProfileChange>& changes) {
    CSimpleIniA ini;
    // A file that exists but cannot be read is not overwritten with only these entries.
    if (Load(ini, path_) == LoadOutcome::Failed) {
        return false;
    }
    for (const ProfileChange& change : changes) {
        if (!Apply(ini, change)) {
            return false;
        }
    }
    std::string text;
    if (ini.Save(text, false) != SI_OK) {
        return false;
    }
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent, error)) {
        std::filesystem::create_directories(parent, error);
    }
    return WriteFileAtomically(path_, std::string_view(text)).Ok;
}

bool ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
    return Write({{section, key, value}});
}

}  // namespace korvalin
