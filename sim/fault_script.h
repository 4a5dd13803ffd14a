// The fault script of a simulated device: which request misbehaves, and how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

// The kind of request a fault rule counts and picks.
enum class FaultTarget { Exchange, Erase, Write, Firmware, Loader, PartId, Service, Start };

enum class FaultAction {
    NoReply,     // the request is ignored: not carried out, not answered
    LostReply,   // carried out, but the reply never comes
    Short,       // only the first Value bytes of the reply are sent
    Split,       // the first Value bytes come at once, the rest DelayMs later
    Long,        // Value bytes more come behind the reply than its Size states
    Stale,       // the previous reply comes once more, ahead of this one (left over bytes)
    Sector,      // the reply echoes sector Value
    Address,     // the reply echoes address Value
    Status,      // answered with status Value; the flash is left alone
    Unplug,      // the device goes once this exchange is over
    StartError,  // the application firmware answers "START ERROR" and stays as it is
};

struct FaultRule {
    FaultTarget Target = FaultTarget::Exchange;
    uint32_t Ordinal = 0;  // which request of Target, counted from 1; 0 means every one
    FaultAction Action = FaultAction::NoReply;
    uint32_t Value = 0;
    uint32_t DelayMs = 0;
};

struct FaultScript {
    std::vector<FaultRule> Rules;
};

// The time the rest of a split reply follows the first part when the script names none.
inline constexpr uint32_t kDefaultSplitDelayMs = 50;

struct FaultScriptResult {
    bool Ok = false;
    FaultScript Script;
    std::string Error;  // what is wrong and in which rule, when not Ok
};

// Reads the notation `target[#n]:action[=value][,action...]; ...` (see docs/simulator.md).
FaultScriptResult ParseFaultScript(std::string_view text);

// Every rule that picks one request, merged; a later rule wins over an earlier one.
struct FaultEffect {
    bool NoReply = false;
    bool LostReply = false;
    std::optional<uint32_t> ShortLength;
    std::optional<uint32_t> SplitAt;
    uint32_t ExtraLength = 0;
    bool Stale = false;
    uint32_t SplitDelayMs = 0;
    std::optional<uint16_t> Sector;
    std::optional<uint32_t> Address;
    std::optional<uint16_t> Status;
    bool Unplug = false;
    bool StartError = false;
};

// kindOrdinal: this request's number among requests of its kind; exchangeOrdinal: among all.
FaultEffect FaultsFor(const FaultScript& script, FaultTarget kind, uint32_t kindOrdinal,
                      uint32_t exchangeOrdinal);

}  // namespace korvalin
