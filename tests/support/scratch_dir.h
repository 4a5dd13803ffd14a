// A fresh scratch folder for one test, removed at its end, with small helpers to write and read
// the files in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korvalin::test {

class ScratchDir {
  public:
    // A new folder under the test's temporary directory; a folder that cannot be made fails the
    // test.
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder itself, or a name inside it.
    std::filesystem::path Path(const std::string& name = {}) const {
        return name.empty() ? dir_ : dir_ / name;
    }
    // A name inside the folder as a path string.
    std::string File(const std::string& name) const { return Path(name).string(); }

    // Each returns the written file's path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string WriteText(const std::string& name, const std::string& text) const;
    std::vector<uint8_t> Read(const std::string& name) const;
    std::string ReadText(const std::string& name) const;

  private:
    std::filesystem::path dir_;
};

}  // namespace korvalin::test
