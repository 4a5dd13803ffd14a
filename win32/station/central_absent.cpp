// The station file on a build without the central history (the Windows build): its central key
// is read and kept, and nothing connects to it; the window says once that jobs are not recorded.
#include "central/central_config.h"

namespace korvalin {

std::string CheckCentralConnection(const std::string& /*connection*/) {
    return {};
}

}  // namespace korvalin
