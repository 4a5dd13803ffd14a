// A station's state as the line sees it: what its tiles show and what its header says. The
// station's uploader thread writes it into the central table korvalin_stations on every change
// and at least every few seconds; korvalin-line reads it. Plain values, free of any library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvalin {

struct PublishedSlot {
    std::string Name;   // as the operator sees it on the tile
    std::string Port;   // the port path
    std::string Phase;  // PhaseKey of the tile's phase
    int32_t Percent = 0;
    std::string Serial;
    std::string Reason;  // why it failed or was refused

    bool operator==(const PublishedSlot&) const = default;
};

struct StationState {
    std::string Station;  // empty: the record's station name
    std::string Host;     // empty: this machine's host name
    std::string ImageLabel;
    std::string ImageDigest;  // the first hex digits of the payload's SHA-256
    bool Armed = false;
    std::string Operator;
    std::string Lot;
    std::string ProgramVersion;  // empty: this program's
    std::vector<PublishedSlot> Slots;

    bool operator==(const StationState&) const = default;
};

}  // namespace korvalin
