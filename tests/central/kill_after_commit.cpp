// Linked into a test build of korvalin-cli: its uploader kills the process right after the
// server has committed a batch and before the history file marks the rows reported, as a power
// cut or a kill at that moment would.
#include <csignal>

#include "central/upload_pass.h"

namespace {

void KillThisProcess() {
    std::raise(SIGKILL);
}

// Set before main runs; the observer itself is constant-initialised, so the order of start-up
// does not matter.
const bool kObserverSet = [] {
    korvalin::SetAfterCommitObserver(&KillThisProcess);
    return true;
}();

}  // namespace
