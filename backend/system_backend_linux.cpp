// On Linux the kernel's ftdi_sio ttys are the bridge; the vendor library is there on request.
#include "backend/system_backend.h"
#include "backend/tty_backend.h"

namespace korvalin {

BackendKind SystemBridgeKind() {
    return BackendKind::LinuxTty;
}

std::unique_ptr<IBridgeBackend> MakeTtyBackend(std::string* /*error*/) {
    return std::make_unique<TtyBackend>();
}

}  // namespace korvalin
