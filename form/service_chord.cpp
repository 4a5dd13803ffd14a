// The service chord's state machine, on the 32-bit tick counter.
#include "form/service_chord.h"

namespace korvalin {

// Steps a key sequence whose whole progress lives in the caller's state, so successive key-downs
// must pass the same object. Key-downs without Ctrl+Alt and unrelated letters leave that progress
// alone; a late Y or any Q clears it.
ChordAction ChordKeyDown(ChordState& state, uint32_t nowMs, const ChordKey& key, bool jobExists) {
    ChordAction action;
    if (!key.Ctrl || !key.Alt) {
        return action;
    }
    switch (key.Key) {
        case 'P':
            action.Swallow = true;
            action.BeepHz = kChordFirstBeepHz;
            state = {nowMs, 0};
            break;
        case 'Y':
            action.Swallow = true;
            // Unsigned subtraction survives the counter's wrap: from 4294967000 to 704 is 1000 ms.
            if (state.FirstTick != 0 && nowMs - state.FirstTick < kChordStepMs) {
                action.BeepHz = kChordSecondBeepHz;
                state.SecondTick = nowMs;
            } else {
                state = {};
            }
            break;
        case 'Q': {
            action.Swallow = true;
            // With P at 1000 and Y at 2500, Q at 4500 is too early and 4501 completes.
            const bool complete = state.FirstTick != 0 && state.SecondTick != 0 &&
                                  state.SecondTick - state.FirstTick < kChordStepMs &&
                                  nowMs - state.SecondTick > kChordStepMs;
            state = {};
            if (complete && jobExists) {
                action.RefusedForJob = true;
            } else if (complete) {
                action.BeepHz = kChordThirdBeepHz;
                action.RunTest = true;
            }
            break;
        }
        default:
            break;
    }
    return action;
}

}  // namespace korvalin
