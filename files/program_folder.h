// The folder of the running program's own file: where a portable copy keeps its settings, its
// history and its station file.
#pragma once

#include <string>

namespace korvalin {

// The folder, ending in a path separator; empty when the system does not say.
std::string ProgramFolder();

}  // namespace korvalin
