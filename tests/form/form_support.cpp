// The one-device window's shared test helpers.
#include "tests/form/form_support.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "image/container_builder.h"

namespace korvalin::test {

// Gives the window's tests their files and a scripted bridge backend: settings text with the
// platform's line ends, a temporary folder that lives as long as its TempDir, container bytes, and
// a backend that succeeds unless given an error text.
std::string IniText(const std::string& lines) {
#ifdef _WIN32
    std::string text;
    for (const char c : lines) {
        // "a\nb" becomes "a\r\nb"; input must not already hold "\r\n", or its "\r" would be
        // doubled.
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return text;
#else
    return lines;
#endif
}

TempDir::TempDir() {
    // The process id separates test processes running at once, the counter the folders within one
    // process.
    static std::atomic<int> counter{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    path_ = (base /
             ("korvalin-app-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
                .string();
    // An earlier process with the same id may have left a folder behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    path_ += static_cast<char>(std::filesystem::path::preferred_separator);
}

TempDir::~TempDir() {
    // With an error code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also sets the fail state, so this covers both.
    if (!out) {
        throw std::runtime_error("cannot write " + File(name));
    }
}

void TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    Write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::Read(const std::string& name) const {
    // A missing file reads as an empty string; Exists tells the two apart.
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::Exists(const std::string& name) const {
    return std::filesystem::exists(File(name));
}

std::vector<uint8_t> MakeContainer(const std::string& label, std::optional<std::string> date,
                                   const std::vector<uint8_t>& payload) {
    return BuildContainer(label, date, payload).Bytes;
}

bool ScriptedBackend::WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) {
    // On refusal Listener keeps its earlier value.
    if (!WatchError.empty()) {
        *error = WatchError;
        return false;
    }
    Listener = std::move(onChange);
    return true;
}

bool ScriptedBackend::AfterJob(std::string* error) {
    // Failed calls count too.
    ++AfterJobCalls;
    if (!AfterJobError.empty()) {
        *error = AfterJobError;
        return false;
    }
    return true;
}

}  // namespace korvalin::test
