// What the one-device window's tests share, with or without a toolkit: tones as heard, temporary
// folders, image containers and a scripted bridge backend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/bridge_backend.h"
#include "link/bridge.h"

namespace korvalin::test {

struct Tone {
    uint32_t Hz;
    uint32_t Ms;
    bool operator==(const Tone&) const = default;
};

// A fresh folder under the system's temporary folder, removed at the end; its path ends in the
// system's separator.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + name; }
    void Write(const std::string& name, const std::string& bytes) const;
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

  private:
    std::string path_;
};

// A folder's absolute path as the system spells it, ending in its separator, for paths in settings
// files: "/images/" on Linux, "C:\images\" on Windows.
#ifdef _WIN32
#define KORVALIN_TEST_IMAGES "C:\\images\\"
#else
#define KORVALIN_TEST_IMAGES "/images/"
#endif

// A settings file's text as the system writes it: its lines end in CR LF on Windows.
std::string IniText(const std::string& lines);

// An image container: label, optional date block, payload; checksum filled in.
std::vector<uint8_t> MakeContainer(const std::string& label, std::optional<std::string> date,
                                   const std::vector<uint8_t>& payload);

// A bridge as the window's backend: it hears no plugs unless the test raises them through
// Listener, and counts what follows a job.
class ScriptedBackend final : public IBridgeBackend {
  public:
    explicit ScriptedBackend(IBridge& bridge) : bridge_(bridge) {}
    IBridge& Bridge() override { return bridge_; }
    bool WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) override;
    bool AfterJob(std::string* error) override;

    std::string WatchError;     // non-empty: watching fails with this text
    std::string AfterJobError;  // non-empty: what follows a job fails with this text
    DeviceChangeHandler Listener;
    int AfterJobCalls = 0;

  private:
    IBridge& bridge_;
};

}  // namespace korvalin::test
