// Linux terminals show UTF-8 text and handle escape sequences as they are.
#include "cli/console.h"

namespace korvalin::cli {

void PrepareConsole() {}

}  // namespace korvalin::cli
