// The D2XX backend: the loaded library's bridge and its re-listing watch.
#include "backend/d2xx_backend.h"

namespace korvalin {

// Joins the loaded library's bridge to a watch that finds plugs and unplugs by listing serial
// numbers repeatedly. The object is created only after the library has loaded, so a failed load
// leaves nothing to undo.
std::unique_ptr<D2xxBackend> D2xxBackend::Load(const std::string& libraryName, std::string* error,
                                               std::chrono::milliseconds relistInterval) {
    std::unique_ptr<D2xxLibrary> library = D2xxLibrary::Load(libraryName, error);
    if (!library) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<D2xxBackend>(new D2xxBackend(std::move(library), relistInterval));
}

// The lambda holds this, and the watch's thread calls it; watch_ is declared after bridge_, so it
// is destroyed, and its thread joined, while the bridge still exists.
D2xxBackend::D2xxBackend(std::unique_ptr<D2xxLibrary> library,
                         std::chrono::milliseconds relistInterval)
    : bridge_(std::move(library)), watch_([this] { return ListSerials(); }, relistInterval) {}

// Every listed device's serial number; empty where the library would not say.
std::vector<std::string> D2xxBackend::ListSerials() {
    uint32_t count = 0;
    if (bridge_.ListCount(&count) != BridgeStatus::Ok) {
        return {};
    }
    std::vector<std::string> serials(count);
    for (uint32_t index = 0; index < count; ++index) {
        if (bridge_.ListSerial(index, &serials[index]) != BridgeStatus::Ok) {
            // The entry keeps its place, so the count and the later positions still match when
            // CompareListing fills the gap from the list before.
            serials[index].clear();
        }
    }
    return serials;
}

bool D2xxBackend::WatchDeviceChanges(DeviceChangeHandler onChange, std::string* /*error*/) {
    if (onChange) {
        watch_.Start(std::move(onChange));
    } else {
        watch_.Stop();
    }
    return true;
}

}  // namespace korvalin
