// The one place where a backend kind becomes a backend.
#include "backend/bridge_backend.h"
#include "backend/d2xx_backend.h"
#include "backend/simulated_backend.h"
#include "backend/system_backend.h"
#include "bridge/d2xx_library.h"
#include "link/clock.h"

namespace korvalin {

// Maps each backend kind to the factory that builds it and hands the factory's result back
// unchanged, so a null from there reaches the caller with whatever the factory wrote to error.
std::unique_ptr<IBridgeBackend> MakeBackend(BackendKind kind, std::string* error) {
    switch (kind) {
        case BackendKind::SimulatedBench:
            return SimulatedBackend::FromEnvironment(RealClock(), error);
        case BackendKind::LinuxTty:
            return MakeTtyBackend(error);
        case BackendKind::D2xx:
            return D2xxBackend::Load(kD2xxLibraryName, error);
    }
    return nullptr;
}

}  // namespace korvalin
