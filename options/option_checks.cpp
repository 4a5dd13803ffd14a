// The checks every program puts on its command line, over CLI11's own validators.
#include "options/option_checks.h"

#include <CLI/CLI.hpp>
#include <vector>

namespace korvalin {
namespace {

CLI::Validator ValueCheck(const OptionValueRules& rules, bool emptyRefused) {
    return CLI::Validator(
        [rules, emptyRefused](std::string& value) -> std::string {
            if (LooksLikeAnOption(value)) {
                return rules.OptionAsValue(value);
            }
            return value.empty() && emptyRefused ? rules.EmptyValue() : std::string();
        },
        "");
}

// Every app below app, app included.
std::vector<CLI::App*> AppAndSubcommands(CLI::App& app) {
    std::vector<CLI::App*> apps = {&app};
    for (size_t at = 0; at < apps.size(); ++at) {
        for (CLI::App* sub : apps[at]->get_subcommands([](CLI::App*) { return true; })) {
            apps.push_back(sub);
        }
    }
    return apps;
}

}  // namespace

bool LooksLikeAnOption(const std::string& value) {
    return value.size() >= 2 && value[0] == '-' && !(value[1] >= '0' && value[1] <= '9');
}

void CheckOptionValues(CLI::App& app, const OptionValueRules& rules) {
    for (CLI::App* command : AppAndSubcommands(app)) {
        for (CLI::Option* option : command->get_options()) {
            // Flags take no value; a positional's words are files and names, never options.
            if (option->get_expected_max() == 0 || !option->nonpositional()) {
                continue;
            }
            const bool emptyRefused =
                rules.EmptyValue != nullptr && !rules.MayBeEmpty.contains(option->get_name());
            // A transform runs before the checks the option was given when it was added.
            option->transform(ValueCheck(rules, emptyRefused));
        }
    }
}

std::string UnknownSubcommand(CLI::App& app) {
    if (!app.get_subcommands().empty()) {
        return {};  // a subcommand was named; the error is about what follows it
    }
    // CLI11 keeps the words it could place nowhere.
    const std::vector<std::string> left = app.remaining();
    return !left.empty() && !left.front().starts_with("-") ? left.front() : std::string();
}

std::string SubcommandNames(CLI::App& app) {
    std::string names;
    for (const CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    return names;
}

}  // namespace korvalin
