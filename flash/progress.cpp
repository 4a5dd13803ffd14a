// The progress bar's percentage of a flashing job.
#include "flash/progress.h"

namespace korvalin {

int32_t ProgressPercent(uint16_t done, uint16_t total) {
    if (total == 0) {
        throw DivisionByZero();
    }
    const double share = static_cast<double>(done) / static_cast<double>(total);
    return static_cast<int32_t>(share * 100.0);
}

}  // namespace korvalin
