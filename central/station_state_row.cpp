// The station's state row: its values from the board, its JSON and its statement.
#include "central/station_state_row.h"

#include <unistd.h>

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

#include "text/valid_utf8.h"

namespace korvalin {
namespace {

// The server's clock stamps the row, so that a station's own clock cannot make it look online.
constexpr const char* kWriteState = R"(
    INSERT INTO korvalin_stations (station, host, image_label, image_digest, armed, operator, lot,
                                   program_version, slots, updated_at)
    VALUES ($1, $2, $3, $4, $5::boolean, $6, $7, $8, $9::jsonb, now())
    ON CONFLICT (station) DO UPDATE SET
        host = EXCLUDED.host, image_label = EXCLUDED.image_label,
        image_digest = EXCLUDED.image_digest, armed = EXCLUDED.armed,
        operator = EXCLUDED.operator, lot = EXCLUDED.lot,
        program_version = EXCLUDED.program_version, slots = EXCLUDED.slots,
        updated_at = EXCLUDED.updated_at)";

}  // namespace

// Keeps one row for each station name in korvalin_stations: the first write inserts it and later
// ones overwrite its other columns, so earlier states are not kept. WriteStationState binds the
// state's fields as text, with SlotsJson packing all slots into a single JSON value.
std::string SlotsJson(const std::vector<PublishedSlot>& slots) {
    // Made an array explicitly because a default json value is null: a station without slots then
    // yields [] and not null.
    nlohmann::json list = nlohmann::json::array();
    for (const PublishedSlot& slot : slots) {
        // By default dump() throws on a string that is not valid UTF-8, so free text is passed
        // through ValidUtf8 before it enters the list.
        list.push_back({{"name", ValidUtf8(slot.Name)},
                        {"port", ValidUtf8(slot.Port)},
                        {"phase", slot.Phase},
                        {"percent", slot.Percent},
                        {"serial", ValidUtf8(slot.Serial)},
                        {"reason", ValidUtf8(slot.Reason)}});
    }
    return list.dump();
}

bool WriteStationState(CentralConnection& central, const StationState& state, CentralFault* fault) {
    // Values are matched to the statement by position, $1 to $9, so a new column needs its place
    // changed in both. Armed travels as the word true or false, which $5::boolean converts;
    // updated_at has no value here.
    const PgValues values = {ValidUtf8(state.Station),
                             ValidUtf8(state.Host),
                             ValidUtf8(state.ImageLabel),
                             ValidUtf8(state.ImageDigest),
                             std::string(state.Armed ? "true" : "false"),
                             ValidUtf8(state.Operator),
                             ValidUtf8(state.Lot),
                             ValidUtf8(state.ProgramVersion),
                             SlotsJson(state.Slots)};
    return static_cast<bool>(central.Run(kWriteState, values, fault));
}

std::string HostName() {
    // The array starts zeroed and gethostname is given 255 of its 256 bytes, so the last byte
    // stays zero and the name is terminated even if a long one is cut off.
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

}  // namespace korvalin
