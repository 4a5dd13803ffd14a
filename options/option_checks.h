// The checks every program puts on its command line (CLI11), applied in one place once all its
// options are added: no option takes the next option as its value, and a filter takes no empty
// value. Also the word that named no subcommand, to refuse it by name.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace CLI {
class App;
}

namespace korvalin {

struct OptionValueRules {
    // The refusal of a value that is an option ("--lot --json"), given that value.
    std::function<std::string(const std::string& value)> OptionAsValue;
    // The refusal of an empty value; unset: empty values are the options' own to judge.
    std::function<std::string()> EmptyValue;
    // The options whose empty value means something (--operator ''), by their long name.
    std::set<std::string> MayBeEmpty;
};

// True for a value that reads as an option: "--json", "-o". A sign before a digit ("-3") is a
// number's, and the option's own check judges it.
bool LooksLikeAnOption(const std::string& value);

// Checks the value of every option that takes one, in app and in each of its subcommands. The
// checks run before the options' own, so that "--since --json" is refused as an option, not as a
// date.
void CheckOptionValues(CLI::App& app, const OptionValueRules& rules);

// After a parse error: the first word of a command line that named no subcommand where one was
// wanted ("korvalin-cli nosuch"), so that it can be refused as an unknown subcommand instead of
// CLI11's "A subcommand is required"; empty for any other error.
std::string UnknownSubcommand(CLI::App& app);

// The names of app's subcommands, joined by ", ".
std::string SubcommandNames(CLI::App& app);

}  // namespace korvalin
