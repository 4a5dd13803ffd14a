// korvalin-cli's command line: subcommands, switches, --help everywhere, usage errors.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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

std::string Joined(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& arg : args) {
        joined += "'" + arg + "' ";
    }
    return joined;
}

// Every option that takes a value, in every subcommand, with what comes before it on the line.
struct ValueOption {
    std::vector<std::string> Before;
    std::string Name;
};

const std::vector<ValueOption>& EveryValueOption() {
    static const std::vector<ValueOption> kOptions = {
        {{"identify"}, "--serial"},
        {{"write", "a.eraw"}, "--serial"},
        {{"write", "a.eraw"}, "--operator"},
        {{"write", "a.eraw"}, "--lot"},
        {{"write", "a.eraw"}, "--station-file"},
        {{"history"}, "--serial"},
        {{"history"}, "--since"},
        {{"history"}, "--until"},
        {{"history"}, "--result"},
        {{"history"}, "--limit"},
        {{"history"}, "--station-file"},
        {{"history", "--central"}, "--station"},
        {{"history", "--central"}, "--slot"},
    };
    return kOptions;
}

// No option takes the option after it as its value: "write a.eraw --lot --json" would record the
// lot "--json", "--operator --simulate" would write on the real bridge.
TEST(CliOptions, NoOptionTakesTheNextOptionAsItsValue) {
    for (const ValueOption& option : EveryValueOption()) {
        for (const char* next : {"--json", "--simulate", "--csv", "-x"}) {
            std::vector<std::string> args = option.Before;
            args.push_back(option.Name);
            args.push_back(next);
            SCOPED_TRACE(Joined(args));
            const Parsed parsed = Parse(args);
            EXPECT_FALSE(parsed.Result.Options);
            EXPECT_EQ(parsed.Result.ExitCode, 2);
            EXPECT_NE(parsed.Err.find(OperatorText(TextId::OptionGivenAsValue, {next})),
                      std::string::npos)
                << parsed.Err;
        }
    }
    // A value that only looks like a number with a sign is the option's own check's to judge.
    EXPECT_NE(Parse({"history", "--limit", "-3"}).Err.find(OperatorText(TextId::NotACount, {"-3"})),
              std::string::npos);
}

// An empty value selects nothing: as a filter it would list every row, as a serial it names no
// device. The operator and the lot may be empty: that is the same as not naming them.
TEST(CliOptions, NoFilterTakesAnEmptyValue) {
    const std::string empty = OperatorText(TextId::EmptyOptionValue);
    for (const ValueOption& option : EveryValueOption()) {
        std::vector<std::string> args = option.Before;
        args.push_back(option.Name);
        args.push_back("");
        SCOPED_TRACE(Joined(args));
        const Parsed parsed = Parse(args);
        if (option.Name == "--operator" || option.Name == "--lot") {
            ASSERT_TRUE(parsed.Result.Options) << parsed.Err;
            EXPECT_EQ(parsed.Result.Options->Operator, "");
            EXPECT_EQ(parsed.Result.Options->Lot, "");
            continue;
        }
        EXPECT_FALSE(parsed.Result.Options);
        EXPECT_EQ(parsed.Result.ExitCode, 2);
        // The dates, results and counts are refused by their own check or as empty.
        EXPECT_NE(parsed.Err.find(option.Name), std::string::npos) << parsed.Err;
    }
    for (const char* filter : {"--serial", "--station", "--slot"}) {
        SCOPED_TRACE(filter);
        const Parsed parsed = Parse({"history", "--central", filter, ""});
        EXPECT_NE(parsed.Err.find(empty), std::string::npos) << parsed.Err;
    }
    // CLI11 finds no value at all after "=".
    EXPECT_EQ(Parse({"write", "a.eraw", "--serial="}).Result.ExitCode, 2);
}

// The table above holds every option whose help shows it takes a value.
TEST(CliOptions, TheTableHoldsEveryValueOption) {
    std::set<std::string> listed;
    for (const ValueOption& option : EveryValueOption()) {
        listed.insert(option.Before.front() + " " + option.Name);
    }
    for (const char* command : {"list", "identify", "write", "history"}) {
        std::istringstream help(Parse({command, "--help"}).Out);
        for (std::string line; std::getline(help, line);) {
            std::istringstream words(line);
            std::string name;
            std::string type;
            words >> name >> type;
            const bool takesValue = name.starts_with("--") && !type.empty() &&
                                    std::all_of(type.begin(), type.end(), [](char c) {
                                        return (c >= 'A' && c <= 'Z') || c == ':';
                                    });
            if (takesValue) {
                EXPECT_TRUE(listed.contains(std::string(command) + " " + name)) << line;
            }
        }
    }
}

TEST(CliOptions, AnUnknownSubcommandIsNamedWithTheKnownOnes) {
    const Parsed parsed = Parse({"nosuch"});
    EXPECT_FALSE(parsed.Result.Options);
    EXPECT_EQ(parsed.Result.ExitCode, 2);
    EXPECT_NE(parsed.Err.find(OperatorText(TextId::UnknownSubcommand,
                                           {"nosuch", "list, identify, write, history"})),
              std::string::npos)
        << parsed.Err;
}

TEST(CliOptions, WriteAndHistoryNameAStationFile) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"write", "--station-file", "s.ini", "--all"},
          std::vector<std::string>{"history", "sync", "--station-file", "s.ini"},
          std::vector<std::string>{"history", "--station-file", "s.ini", "init-central"}}) {
        SCOPED_TRACE(Joined(args));
        const Parsed parsed = Parse(args);
        ASSERT_TRUE(parsed.Result.Options) << parsed.Err;
        EXPECT_EQ(parsed.Result.Options->StationFile, "s.ini");
    }
    EXPECT_EQ(Parse({"list", "--station-file", "s.ini"}).Result.ExitCode, 2);
}

}  // namespace
}  // namespace korvalin::cli
