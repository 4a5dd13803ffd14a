// The one place where a backend kind becomes a backend.
#include "backend/bridge_backend.h"
#include "backend/simulated_backend.h"
#include "backend/tty_backend.h"
#include "link/clock.h"

namespace korvalin {

std::unique_ptr<IBridgeBackend> MakeBackend(BackendKind kind, std::string* error) {
    switch (kind) {
        case BackendKind::SimulatedBench:
            return SimulatedBackend::FromEnvironment(RealClock(), error);
        case BackendKind::LinuxTty:
            return std::make_unique<TtyBackend>();
    }
    return nullptr;
}

}  // namespace korvalin
