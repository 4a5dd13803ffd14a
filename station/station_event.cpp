// The slot of each kind of station event.
#include "station/station_event.h"

#include <type_traits>

namespace korvalin {

// Both functions visit the event and choose by its type at compile time: a started turn keeps the
// value inside its Device, run-wide events have none and give an empty string, the others hold it
// directly.
std::string EventSlot(const StationEvent& event) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, TurnStartedValue>) {
                return value.Device.Slot;
            } else if constexpr (std::is_same_v<T, RunInterrupted> ||
                                 std::is_same_v<T, RunMessage>) {
                return {};
            } else {
                // A type added to the variant lands here and must have a Slot, or this does not
                // compile.
                return value.Slot;
            }
        },
        event);
}

std::string EventSerial(const StationEvent& event) {
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            // T has lost its const and reference; with them no comparison would match.
            if constexpr (std::is_same_v<T, TurnStartedValue>) {
                return value.Device.Serial;
            } else if constexpr (std::is_same_v<T, RunInterrupted> ||
                                 std::is_same_v<T, RunMessage>) {
                return {};
            } else {
                return value.Serial;
            }
        },
        event);
}

}  // namespace korvalin
