// What the history tests share: a scratch folder, a read-only folder, an independent digest.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/history/sample_job.h"

namespace korvalin::test {

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::path(::testing::TempDir()) / "history_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A folder this process cannot create files in: the scratch folder made read-only, or, for root
// (who writes past permissions), sysfs's kernel folder, which refuses root too.
inline std::string ReadOnlyFolder(const ScratchFolder& folder) {
    if (::geteuid() == 0) {
        return "/sys/kernel";
    }
    std::filesystem::permissions(
        folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    return folder.Path().string();
}

// The SHA-256 of bytes as sha256sum computes it: an independent check of the recorded digest.
inline std::string Sha256sumOf(const ScratchFolder& folder, const uint8_t* data, size_t size) {
    const std::string path = folder.File("payload.bin");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r");
    if (pipe == nullptr) {
        return {};
    }
    char digest[65] = {};
    const size_t got = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(digest, got);
}

}  // namespace korvalin::test
