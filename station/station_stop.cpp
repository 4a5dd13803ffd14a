// Stopping the station's work: the first interrupt lets the turns end, the second ends them at
// once; the front end's stop ends one device's turn cleanly.
#include "station/station_impl.h"

namespace korvalin {

void Station::Impl::Interrupted() {
    ++interrupts;
    Tell(RunInterrupted{interrupts});
    if (interrupts >= 2) {
        StopNow();
    }
}

// One device's turn ends cleanly: its job is told to stop and its link closed, so that the job
// ends at its next exchange; a turn still identifying ends once identified.
void Station::Impl::StopTurn(const std::string& serial) {
    const auto found = turns.find(serial);
    if (found == turns.end() || Ending(serial) || found->second->Stopped) {
        return;
    }
    Turn& turn = *found->second;
    turn.Stopped = true;
    if (turn.Job != nullptr) {
        turn.Job->Terminate();
        turn.Link.CloseDevice();
    }
}

// The second interrupt: pauses end, every link closes, so that every turn ends at once.
void Station::Impl::StopNow() {
    clock.Interrupt();
    for (auto& [serial, turn] : turns) {
        if (Ending(serial)) {
            continue;
        }
        summary.CutShort = true;
        if (turn->Job != nullptr) {
            turn->CutShort = true;
            turn->Job->Terminate();
        }
        turn->Link.CloseDevice();
    }
}

bool Station::Impl::Finished() const {
    return turns.empty() && (!setup.Options.Wait || interrupts > 0);
}

}  // namespace korvalin
