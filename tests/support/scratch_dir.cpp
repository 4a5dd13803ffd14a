// The scratch folder of a test.
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace korvalin::test {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// mkdtemp's contract where the C library has none: a random name, made only if no folder of that
// name exists, so that no two test processes ever share a folder.
fs::path MakeUniqueFolder(const fs::path& base) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / ("korvalin_" + std::to_string(random()));
        std::error_code error;
        // False when the name already exists, so another process's folder is never taken over; the
        // next attempt draws a new name. After 100 attempts the result is an empty path.
        if (fs::create_directory(candidate, error)) {
            return candidate;
        }
    }
    return {};
}
#else
// mkdtemp replaces the six X in pattern itself, which must therefore be writable and afterwards
// holds the real name. An empty path means failure.
fs::path MakeUniqueFolder(const fs::path& base) {
    std::string pattern = (base / "korvalin_XXXXXX").string();
    return ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
}
#endif

}  // namespace

ScratchDir::ScratchDir() : dir_(MakeUniqueFolder(::testing::TempDir())) {
    // A constructor has no result to return, so the failure is recorded with the test, and dir_
    // stays empty.
    if (dir_.empty()) {
        ADD_FAILURE() << "cannot make a scratch folder under " << ::testing::TempDir();
    }
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (!dir_.empty()) {
        // The error_code form reports a failed removal without throwing a filesystem error out of
        // the destructor.
        fs::remove_all(dir_, ignored);
    }
}

// Binary mode keeps the bytes unchanged on every platform. An existing file is replaced, and the
// temporary stream is closed before the path is returned.
std::string ScratchDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(Path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return File(name);
}

std::string ScratchDir::WriteText(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return File(name);
}

std::vector<uint8_t> ScratchDir::Read(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    // Stream buffer iterators take every byte, whitespace included; a missing file gives an empty
    // vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

std::string ScratchDir::ReadText(const std::string& name) const {
    std::ifstream file(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace korvalin::test
