// What differs between the systems in choosing a backend (system_backend_linux.cpp,
// system_backend_windows.cpp).
#pragma once

#include <memory>
#include <string>

#include "backend/bridge_backend.h"

namespace korvalin {

// The Linux tty backend; null with why on a system without it.
std::unique_ptr<IBridgeBackend> MakeTtyBackend(std::string* error);

}  // namespace korvalin
