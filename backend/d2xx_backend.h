// The backend of the vendor's D2XX library, loaded at run time (FTD2XX.DLL on Windows, where it is
// the default; libftd2xx.so on Linux): the library's bridge, plugs and unplugs heard by re-listing
// its devices every half second; nothing follows a job.
#pragma once

#include <memory>
#include <string>

#include "backend/bridge_backend.h"
#include "backend/listing_watch.h"
#include "bridge/d2xx_bridge.h"

namespace korvalin {

class D2xxBackend final : public IBridgeBackend {
  public:
    // Loads the library named libraryName (kD2xxLibraryName, or a path); null with why (naming the
    // library, and the call it lacks) when it cannot be loaded.
    static std::unique_ptr<D2xxBackend> Load(
        const std::string& libraryName, std::string* error,
        std::chrono::milliseconds relistInterval = kRelistInterval);

    IBridge& Bridge() override { return bridge_; }
    // The events come from the re-listing thread.
    bool WatchDeviceChanges(DeviceChangeHandler onChange, std::string* error) override;
    bool AfterJob(std::string* /*error*/) override { return true; }

  private:
    D2xxBackend(std::unique_ptr<D2xxLibrary> library, std::chrono::milliseconds relistInterval);
    std::vector<std::string> ListSerials();

    D2xxBridge bridge_;
    ListingWatch watch_;  // stopped before the bridge goes
};

}  // namespace korvalin
