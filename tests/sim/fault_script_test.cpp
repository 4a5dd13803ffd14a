// The fault notation: what it accepts, what it refuses, which requests a rule picks.
#include "sim/fault_script.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

// Each row is parsed as a script of its own, so exactly one rule must come out, and its target,
// ordinal, action and value are compared one by one.
TEST(FaultScript, ReadsRulesWithTheirValues) {
    struct Case {
        const char* Text;
        FaultTarget Target;
        // 0 when the text has no '#n'; such a rule is not tied to one request of its kind.
        uint32_t Ordinal;
        FaultAction Action;
        uint32_t Value;
        uint32_t DelayMs;
    };
    // Blanks around the parts are skipped, numbers may be decimal or hex (0x0B reads as 11), and
    // '@' adds a delay to a split: 'split=3@200' gives value 3 and delay 200, while 'split=5'
    // falls back to kDefaultSplitDelayMs.
    const Case cases[] = {
        {"write#5:status=133", FaultTarget::Write, 5, FaultAction::Status, 133, 0},
        {" erase # 2 : noreply ", FaultTarget::Erase, 2, FaultAction::NoReply, 0, 0},
        {"exchange#40:unplug", FaultTarget::Exchange, 40, FaultAction::Unplug, 0, 0},
        {"firmware:short=10", FaultTarget::Firmware, 0, FaultAction::Short, 10, 0},
        {"loader#1:split=5", FaultTarget::Loader, 1, FaultAction::Split, 5, kDefaultSplitDelayMs},
        {"partid:split=3@200", FaultTarget::PartId, 0, FaultAction::Split, 3, 200},
        {"erase#3:sector=0x0B", FaultTarget::Erase, 3, FaultAction::Sector, 11, 0},
        {"write#1:address=0xA200", FaultTarget::Write, 1, FaultAction::Address, 0xA200, 0},
        {"service:lostreply", FaultTarget::Service, 0, FaultAction::LostReply, 0, 0},
        {"start#2:starterror", FaultTarget::Start, 2, FaultAction::StartError, 0, 0},
        {"firmware#1:long=3", FaultTarget::Firmware, 1, FaultAction::Long, 3, 0},
        {"write#3:stale", FaultTarget::Write, 3, FaultAction::Stale, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const auto result = ParseFaultScript(c.Text);
        ASSERT_TRUE(result.Ok) << result.Error;
        ASSERT_EQ(result.Script.Rules.size(), 1u);
        const auto& rule = result.Script.Rules[0];
        EXPECT_EQ(rule.Target, c.Target);
        EXPECT_EQ(rule.Ordinal, c.Ordinal);
        EXPECT_EQ(rule.Action, c.Action);
        EXPECT_EQ(rule.Value, c.Value);
        // The delay is compared for splits only; the 0 in the other rows is a filler, not an
        // expectation.
        if (c.Action == FaultAction::Split) {
            EXPECT_EQ(rule.DelayMs, c.DelayMs);
        }
    }
}

TEST(FaultScript, ReadsSeveralRulesAndActions) {
    // A comma gives one request several actions, and each becomes a rule of its own. The empty
    // pieces after ';;' and after the last ';' add nothing, so the count is 1 + 1 + 2 = 4.
    const auto result =
        ParseFaultScript("write#5:status=133; erase#2:noreply;; write#9:short=3,unplug;");
    ASSERT_TRUE(result.Ok) << result.Error;
    ASSERT_EQ(result.Script.Rules.size(), 4u);
    EXPECT_EQ(result.Script.Rules[3].Action, FaultAction::Unplug);
    // Both actions after 'write#9:' carry ordinal 9.
    EXPECT_EQ(result.Script.Rules[3].Ordinal, 9u);
    EXPECT_TRUE(ParseFaultScript("").Ok);
}

TEST(FaultScript, RefusesMalformedRulesSayingWhy) {
    struct Case {
        const char* Text;
        // Only a part of the message, so its wording around this text may change without breaking
        // the row.
        const char* Why;
    };
    const Case cases[] = {
        {"write#5", "expected 'kind[#n]:action'"},
        {"flush:noreply", "unknown request kind 'flush'"},
        {"write#0:noreply", "from 1"},
        {"write#x:noreply", "from 1"},
        {"write:explode", "unknown action 'explode'"},
        {"write:status", "needs '=value'"},
        {"write:noreply=1", "takes no value"},
        {"write:status=70000", "bad value '70000'"},
        {"write:sector=-1", "bad value '-1'"},
        {"write:split=0", "at least one byte"},
        {"write:split=4@soon", "bad delay"},
        {"write:starterror", "'start' only"},
        {"start:status=133", "start command has none"},
        {"start:stale", "start command has none"},
        {"write:long=70000", "bad value '70000'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // A good rule goes first, so the check for no rules also proves that one bad rule discards
        // the good ones before it: a script is taken whole or not at all.
        const auto result = ParseFaultScript(std::string("erase:noreply; ") + c.Text);
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.Script.Rules.empty());
        EXPECT_NE(result.Error.find(c.Why), std::string::npos) << result.Error;
        // The message has to contain the bad rule as it was typed, besides the reason.
        EXPECT_NE(result.Error.find(c.Text), std::string::npos) << result.Error;
    }
}

TEST(FaultScript, PicksRequestsByKindAndNumber) {
    // One rule of each way to pick: by number within a kind, by number over all kinds, and by kind
    // alone.
    const auto script =
        ParseFaultScript("write#2:status=133; exchange#3:noreply; erase:short=4").Script;
    struct Case {
        FaultTarget Kind;
        uint32_t KindOrdinal;
        // Counts exchanges of whatever kind; this is the number 'exchange#3' is matched against,
        // while 'write#2' is matched against KindOrdinal.
        uint32_t ExchangeOrdinal;
        bool Status;
        bool NoReply;
        bool Short;
    };
    const Case cases[] = {
        {FaultTarget::Write, 1, 1, false, false, false},
        {FaultTarget::Write, 2, 2, true, false, false},
        {FaultTarget::Write, 3, 3, false, true, false},      // third exchange, whatever its kind
        {FaultTarget::Firmware, 2, 4, false, false, false},  // the 2nd of another kind
        {FaultTarget::Erase, 1, 5, false, false, true},      // every erase
        {FaultTarget::Erase, 7, 6, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ExchangeOrdinal);
        // The caller passes both counts in. For the third write at exchange 3, 'write#2' no longer
        // matches but 'exchange#3' does, so only NoReply is set.
        const auto effect = FaultsFor(script, c.Kind, c.KindOrdinal, c.ExchangeOrdinal);
        EXPECT_EQ(effect.Status.has_value(), c.Status);
        EXPECT_EQ(effect.NoReply, c.NoReply);
        EXPECT_EQ(effect.ShortLength.has_value(), c.Short);
    }
}

}  // namespace
}  // namespace korvalin
