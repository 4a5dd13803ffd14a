// The hidden service chord: Ctrl+Alt with P, then Y within 2 s, then Q more than 2 s later.
#pragma once

#include <cstdint>

namespace korvalin {

// The chord's two tick counts; 0 means not armed.
struct ChordState {
    uint32_t FirstTick = 0;   // when the first key was accepted
    uint32_t SecondTick = 0;  // when the second key was accepted
};

// One key-down as the window sees it: the key's code (letters as their upper-case ASCII code, as
// both the Windows virtual keys and Qt's key codes have them) and the modifiers held.
struct ChordKey {
    int Key = 0;
    bool Ctrl = false;
    bool Alt = false;
    bool Shift = false;  // plays no part
};

// What the window does with the key.
struct ChordAction {
    uint32_t BeepHz = 0;         // beep for kChordBeepMs at this pitch first; 0: no beep
    bool Swallow = false;        // the focused control must not receive the key
    bool RunTest = false;        // run the service test
    bool RefusedForJob = false;  // the chord was complete, but a flashing job holds the link
};

inline constexpr uint32_t kChordBeepMs = 50;         // length of each chord beep
inline constexpr uint32_t kChordFirstBeepHz = 500;   // first key accepted
inline constexpr uint32_t kChordSecondBeepHz = 800;  // second key accepted
inline constexpr uint32_t kChordThirdBeepHz = 1000;  // chord complete, test runs
inline constexpr uint32_t kChordStepMs = 2000;  // the second key must come sooner than this after
                                                // the first, the third later than this after the
                                                // second

// Advances the chord by one key-down at nowMs (the 32-bit tick count; differences wrap). While a
// flashing job exists the completed chord runs nothing: the test would send on the job's link and
// close it under the job, so the key is swallowed, the chord reset and RefusedForJob set.
ChordAction ChordKeyDown(ChordState& state, uint32_t nowMs, const ChordKey& key, bool jobExists);

}  // namespace korvalin
