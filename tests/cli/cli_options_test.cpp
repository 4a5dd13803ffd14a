// korvalin-cli's command line: subcommands, switches, --help everywhere, usage errors.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "text/render.h"

namespace korvalin::cli {
namespace {

struct Parsed {
    ParsedCommandLine Result;
    std::string Out;
    std::string Err;
};

Parsed Parse(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    ParsedCommandLine result = ParseCommandLine(args, out, err);
    return {result, out.str(), err.str()};
}

TEST(CliOptions, ReadsEachSubcommandAndItsSwitches) {
    const Parsed list = Parse({"list", "--json", "--simulate"});
    ASSERT_TRUE(list.Result.Options) << list.Err;
    EXPECT_EQ(list.Result.Options->Action, Command::List);
    EXPECT_TRUE(list.Result.Options->Json);
    EXPECT_TRUE(list.Result.Options->Simulate);

    const Parsed identify = Parse({"identify", "--serial", "00123"});
    ASSERT_TRUE(identify.Result.Options) << identify.Err;
    EXPECT_EQ(identify.Result.Options->Action, Command::Identify);
    EXPECT_EQ(identify.Result.Options->Serial, "00123");
    EXPECT_FALSE(identify.Result.Options->Json);

    const Parsed write =
        Parse({"write", "image.eraw", "--all", "--wait", "--dontcheckversion", "--json"});
    ASSERT_TRUE(write.Result.Options) << write.Err;
    const CliOptions& options = *write.Result.Options;
    EXPECT_EQ(options.Action, Command::Write);
    EXPECT_EQ(options.ImagePath, "image.eraw");
    EXPECT_TRUE(options.All);
    EXPECT_TRUE(options.Wait);
    EXPECT_TRUE(options.DontCheckVersion);
    EXPECT_TRUE(options.Json);
    EXPECT_FALSE(options.Serial);
    EXPECT_FALSE(options.Simulate);
}

TEST(CliOptions, HelpOnEverySubcommandExitsWithZero) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"list", "--help"}, {"identify", "--help"}, {"write", "--help"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front() + " " + args.back());
        const Parsed parsed = Parse(args);
        EXPECT_FALSE(parsed.Result.Options);
        EXPECT_EQ(parsed.Result.ExitCode, 0);
        EXPECT_NE(parsed.Out.find("Usage"), std::string::npos) << parsed.Out;
        // The program's help names the subcommands; each subcommand's help, its switches.
        for (const char* word : args.size() == 1
                                    ? std::vector<const char*>{"list", "identify", "write"}
                                    : std::vector<const char*>{"--json", "--simulate"}) {
            EXPECT_NE(parsed.Out.find(word), std::string::npos) << word;
        }
    }
    EXPECT_NE(Parse({"write", "--help"}).Out.find("--dontcheckversion"), std::string::npos);
}

TEST(CliOptions, UsageErrorsExitWithTwoAndSayWhy) {
    const std::vector<std::vector<std::string>> cases = {
        {},                                             // no subcommand
        {"erase"},                                      // unknown subcommand
        {"write", "a.eraw", "--serial", "1", "--all"},  // two choices of device
        {"identify", "--serial"},                       // --serial without its value
        {"list", "--all"},                              // list takes no device choice
        {"list", "--bogus"},
        {"write", "a.eraw", "b.eraw"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& arg : args) {
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        const Parsed parsed = Parse(args);
        EXPECT_FALSE(parsed.Result.Options);
        EXPECT_EQ(parsed.Result.ExitCode, 2);
        EXPECT_FALSE(parsed.Err.empty());
    }
}

// Without an image named, write takes the image bound into the program; a program without one
// refuses with the usage exit code once it has looked (tests/tools/bound_program_test.cpp).
TEST(CliOptions, WriteMayNameNoImage) {
    const Parsed parsed = Parse({"write", "--all"});
    ASSERT_TRUE(parsed.Result.Options) << parsed.Err;
    EXPECT_EQ(parsed.Result.Options->Action, Command::Write);
    EXPECT_EQ(parsed.Result.Options->ImagePath, "");
}

// An empty serial names no device, in every command; an option's value is never the option that
// follows it.
TEST(CliOptions, AValueIsNeverEmptyForASerialNorTheNextOption) {
    struct Case {
        std::vector<std::string> Args;
        std::string Says;  // in the refusal
    };
    const std::string empty = OperatorText(TextId::CliEmptySerial);
    const Case cases[] = {
        {{"identify", "--serial", ""}, empty},
        {{"write", "a.eraw", "--serial", ""}, empty},
        {{"write", "a.eraw", "--serial="}, "--serial"},  // CLI11 finds no value at all
        {{"history", "--serial", ""}, empty},
        {{"identify", "--serial", "--simulate"}, "--simulate"},
        {{"write", "a.eraw", "--serial", "--json"}, "--json"},
        {{"history", "--serial", "--csv"}, "--csv"},
        {{"history", "--since", "--json"}, "--json"},
        {{"history", "--until", "--json"}, "--json"},
        {{"history", "--result", "--csv"}, "--csv"},
        {{"history", "--limit", "--json"}, "--json"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.Args) {
            joined += "'" + arg + "' ";
        }
        SCOPED_TRACE(joined);
        const Parsed parsed = Parse(c.Args);
        EXPECT_FALSE(parsed.Result.Options);
        EXPECT_EQ(parsed.Result.ExitCode, 2);
        EXPECT_NE(parsed.Err.find(c.Says), std::string::npos) << parsed.Err;
    }
    // A value that only looks like a number with a sign is the option's own check's to judge.
    EXPECT_NE(
        Parse({"history", "--limit", "-3"}).Err.find(OperatorText(TextId::CliNotACount, {"-3"})),
        std::string::npos);
}

}  // namespace
}  // namespace korvalin::cli
