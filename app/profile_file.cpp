// The settings file's INI store, over SimpleIni.
#include "app/profile_file.h"

// Only the 8-bit CSimpleIniA is used, so no wide-character converter is needed; Debian's header
// compiles its template bodies only on request.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <system_error>
#include <utility>

namespace korvalin {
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

// Largest settings file read; anything bigger is not a settings file of ours.
constexpr std::uintmax_t kMaxFileBytes = 16U * 1024U * 1024U;

LoadOutcome Load(CSimpleIniA& ini, const std::string& path) {
    Configure(ini);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        return error && error != std::errc::no_such_file_or_directory ? LoadOutcome::Failed
                                                                      : LoadOutcome::Missing;
    }
    // Read here rather than by SimpleIni, which would take a folder's size from ftell.
    if (!std::filesystem::is_regular_file(status)) {
        return LoadOutcome::Failed;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes) {
        return LoadOutcome::Failed;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        return LoadOutcome::Failed;
    }
    return ini.LoadData(bytes) == SI_OK ? LoadOutcome::Loaded : LoadOutcome::Failed;
}

}  // namespace

std::string CutToLength(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) so that no sequence is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        --end;
    }
    return text.substr(0, end);
}

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

std::string ProfileFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
    CSimpleIniA ini;
    if (Load(ini, path_) != LoadOutcome::Loaded) {
        return fallback;
    }
    const char* value = ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value == nullptr ? fallback : CutToLength(value, kMaxValueLength);
}

std::vector<std::string> ProfileFile::ReadSectionKeys(const std::string& section) const {
    CSimpleIniA ini;
    std::vector<std::string> names;
    if (Load(ini, path_) != LoadOutcome::Loaded) {
        return names;
    }
    CSimpleIniA::TNamesDepend keys;
    if (!ini.GetAllKeys(section.c_str(), keys)) {
        return names;
    }
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& entry : keys) {
        names.emplace_back(entry.pItem);
    }
    return names;
}

bool ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
    CSimpleIniA ini;
    // A file that exists but cannot be read is not overwritten with only this entry.
    if (Load(ini, path_) == LoadOutcome::Failed) {
        return false;
    }
    if (ini.SetValue(section.c_str(), key.c_str(), value.c_str()) < 0) {
        return false;
    }
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent, error)) {
        std::filesystem::create_directories(parent, error);
    }
    return ini.SaveFile(path_.c_str(), false) == SI_OK;
}

}  // namespace korvalin
