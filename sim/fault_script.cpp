// Parses the fault notation and picks the rules that apply to one request.
#include "sim/fault_script.h"

#include <algorithm>
#include <array>
#include <limits>

#include "sim/text_parse.h"

namespace korvalin {
namespace {

// Turns a fault script's text into a flat list of rules, and later folds the rules that match one
// request into a single effect. Parsing works from the outside in: the text is cut at ';' into
// rules, a rule at its first ':' into selector and actions, and the actions at ','. The two tables
// hold the accepted words and limits. Parse helpers return an error text, empty for success, and
// the first error ends the parse. Matching keeps no state: the caller counts the requests and
// passes the numbers in.
struct TargetName {
    std::string_view Name;
    FaultTarget Target;
};

// The size must equal the number of entries: a spare element would have an empty name, and an
// empty selector would then match it.
constexpr std::array<TargetName, 8> kTargets{{
    {"exchange", FaultTarget::Exchange},
    {"erase", FaultTarget::Erase},
    {"write", FaultTarget::Write},
    {"firmware", FaultTarget::Firmware},
    {"loader", FaultTarget::Loader},
    {"partid", FaultTarget::PartId},
    {"service", FaultTarget::Service},
    {"start", FaultTarget::Start},
}};

// How an action is written: its word, whether it takes "=value", and the largest value.
struct ActionName {
    std::string_view Name;
    FaultAction Action;
    bool TakesValue;
    uint32_t MaxValue;
    bool NeedsHeader;  // makes no sense for the text command, which has no header
};

// Sector and status end up in 16-bit fields of the effect, so their values are capped here, where
// an error can still be reported.
constexpr uint32_t kU16Max = std::numeric_limits<uint16_t>::max();
constexpr uint32_t kU32Max = std::numeric_limits<uint32_t>::max();

constexpr std::array<ActionName, 11> kActions{{
    {"noreply", FaultAction::NoReply, false, 0, false},
    {"lostreply", FaultAction::LostReply, false, 0, false},
    {"short", FaultAction::Short, true, kU32Max, false},
    {"split", FaultAction::Split, true, kU32Max, false},
    {"long", FaultAction::Long, true, kU16Max, false},
    {"stale", FaultAction::Stale, false, 0, true},
    {"sector", FaultAction::Sector, true, kU16Max, true},
    {"address", FaultAction::Address, true, kU32Max, true},
    {"status", FaultAction::Status, true, kU16Max, true},
    {"unplug", FaultAction::Unplug, false, 0, false},
    {"starterror", FaultAction::StartError, false, 0, false},
}};

// Reads "target" or "target#n" into rule; an error text, empty when it is fine.
std::string ParseSelector(std::string_view text, FaultRule& rule) {
    // Without a '#', hash is npos and substr takes the whole text.
    const auto hash = text.find('#');
    const auto name = TrimBlanks(text.substr(0, hash));
    const auto* target = std::find_if(kTargets.begin(), kTargets.end(),
                                      [&](const TargetName& t) { return t.Name == name; });
    if (target == kTargets.end()) {
        return "unknown request kind '" + std::string(name) + "'";
    }
    rule.Target = target->Target;
    rule.Ordinal = 0;
    if (hash != std::string_view::npos) {
        const auto ordinal = ParseNumber(TrimBlanks(text.substr(hash + 1)));
        // 0 is refused because a stored 0 means every request: "erase#0" would otherwise hit all
        // erases.
        if (!ordinal || *ordinal == 0) {
            return "'#' must be followed by a request number from 1";
        }
        rule.Ordinal = *ordinal;
    }
    return {};
}

// Reads "action" or "action=value" into rule; an error text, empty when it is fine.
std::string ParseAction(std::string_view text, FaultRule& rule) {
    const auto equals = text.find('=');
    const auto name = TrimBlanks(text.substr(0, equals));
    const auto* action = std::find_if(kActions.begin(), kActions.end(),
                                      [&](const ActionName& a) { return a.Name == name; });
    if (action == kActions.end()) {
        return "unknown action '" + std::string(name) + "'";
    }
    rule.Action = action->Action;
    // Reads rule.Target, so the selector must have been parsed before the action.
    if (action->NeedsHeader && rule.Target == FaultTarget::Start) {
        return "'" + std::string(name) + "' needs a packet reply, the start command has none";
    }
    if (rule.Action == FaultAction::StartError && rule.Target != FaultTarget::Start) {
        return "'starterror' applies to 'start' only";
    }
    // "noreply=" is refused too: the '=' alone counts as a value.
    if (!action->TakesValue) {
        return equals == std::string_view::npos ? std::string()
                                                : "'" + std::string(name) + "' takes no value";
    }
    if (equals == std::string_view::npos) {
        return "'" + std::string(name) + "' needs '=value'";
    }
    auto value = TrimBlanks(text.substr(equals + 1));
    // ParseRule reuses one rule for all its actions, so the delay is reset each time. In
    // "split=4@200,split=8" the second split gets 50 ms, not the 200 of the first.
    rule.DelayMs = kDefaultSplitDelayMs;
    // "split=10@200" puts 10 in Value and 200 in DelayMs; the delay is cut off first so that the
    // number check below sees only "10".
    if (rule.Action == FaultAction::Split) {
        const auto at = value.find('@');
        if (at != std::string_view::npos) {
            const auto delay = ParseNumber(TrimBlanks(value.substr(at + 1)));
            if (!delay) {
                return "bad delay in '" + std::string(value) + "'";
            }
            rule.DelayMs = *delay;
            value = TrimBlanks(value.substr(0, at));
        }
    }
    const auto number = ParseNumber(value);
    if (!number || *number > action->MaxValue) {
        return "bad value '" + std::string(value) + "' for '" + std::string(name) + "'";
    }
    // The table holds upper limits only, so the lower one is checked here.
    if (rule.Action == FaultAction::Split && *number == 0) {
        return "'split' needs at least one byte in the first part";
    }
    rule.Value = *number;
    return {};
}

// One "selector:action,action" rule; appends its rules or returns an error text.
std::string ParseRule(std::string_view text, std::vector<FaultRule>& rules) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return "expected 'kind[#n]:action'";
    }
    // One rule object serves as a template: the selector fills it once, and a copy is appended for
    // each action. "erase#2:short=5,stale" gives two rules, both for the second erase. The stale
    // rule still carries Value 5, which Apply does not read for it.
    FaultRule rule;
    if (auto error = ParseSelector(text.substr(0, colon), rule); !error.empty()) {
        return error;
    }
    for (const auto piece : SplitText(text.substr(colon + 1), ',')) {
        if (auto error = ParseAction(piece, rule); !error.empty()) {
            return error;
        }
        // Rules ahead of a bad action are already in the list when the error returns;
        // ParseFaultScript empties it.
        rules.push_back(rule);
    }
    return {};
}

// Values are overwritten and flags only ever set, so different actions add up while the same
// action repeated keeps the last value: after "short=5" and "short=9" ShortLength is 9.
void Apply(const FaultRule& rule, FaultEffect& effect) {
    switch (rule.Action) {
        case FaultAction::NoReply:
            effect.NoReply = true;
            break;
        case FaultAction::LostReply:
            effect.LostReply = true;
            break;
        case FaultAction::Short:
            effect.ShortLength = rule.Value;
            break;
        case FaultAction::Split:
            effect.SplitAt = rule.Value;
            effect.SplitDelayMs = rule.DelayMs;
            break;
        case FaultAction::Long:
            effect.ExtraLength = rule.Value;
            break;
        case FaultAction::Stale:
            effect.Stale = true;
            break;
        case FaultAction::Sector:
            // The parser's limit of 65535 keeps this cast from losing bits.
            effect.Sector = static_cast<uint16_t>(rule.Value);
            break;
        case FaultAction::Address:
            effect.Address = rule.Value;
            break;
        case FaultAction::Status:
            effect.Status = static_cast<uint16_t>(rule.Value);
            break;
        case FaultAction::Unplug:
            effect.Unplug = true;
            break;
        case FaultAction::StartError:
            effect.StartError = true;
            break;
    }
}

}  // namespace

FaultScriptResult ParseFaultScript(std::string_view text) {
    FaultScriptResult result;
    for (const auto piece : SplitText(text, ';')) {
        const auto rule = TrimBlanks(piece);
        // Blank pieces are skipped, so a trailing ';' is fine and a blank text is a valid script
        // without rules.
        if (rule.empty()) {
            continue;
        }
        if (auto error = ParseRule(rule, result.Script.Rules); !error.empty()) {
            result.Error = "fault '" + std::string(rule) + "': " + error;
            result.Script.Rules.clear();
            return result;
        }
    }
    result.Ok = true;
    return result;
}

FaultEffect FaultsFor(const FaultScript& script, FaultTarget kind, uint32_t kindOrdinal,
                      uint32_t exchangeOrdinal) {
    FaultEffect effect;
    // Script order matters here: it is what lets a later rule win.
    for (const auto& rule : script.Rules) {
        const bool byKind = rule.Target == kind && rule.Target != FaultTarget::Exchange;
        const bool byExchange = rule.Target == FaultTarget::Exchange;
        // An "exchange" rule counts all requests, the others only their own kind. If the third
        // request is the first erase, "exchange#3" and "erase#1" match it and "erase#3" does not.
        const uint32_t ordinal = byExchange ? exchangeOrdinal : kindOrdinal;
        if ((byKind || byExchange) && (rule.Ordinal == 0 || rule.Ordinal == ordinal)) {
            Apply(rule, effect);
        }
    }
    return effect;
}

}  // namespace korvalin
