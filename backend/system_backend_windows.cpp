// On Windows the vendor's FTD2XX.DLL is the bridge; there are no ttys of the Linux kind.
#include "backend/system_backend.h"

namespace korvalin {

BackendKind SystemBridgeKind() {
    return BackendKind::D2xx;
}

std::unique_ptr<IBridgeBackend> MakeTtyBackend(std::string* error) {
    *error = "the Linux tty backend does not exist on Windows";
    return nullptr;
}

}  // namespace korvalin
