// The command line with CLI11, the help in the operator's language; the list and token files.
#include "line/line_options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>

#include "line/listen_address.h"
#include "options/option_checks.h"
#include "text/render.h"

namespace korvalin::line {
namespace {

// Strips blanks, tabs and both line-end characters, so a file with CRLF line ends reads the same
// as one with LF.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone must return here: substr throws when its start is npos.
    if (first == std::string::npos) {
        return {};
    }
    // For " ab\r" first is 1 and the last kept index is 2, so the length is 2 - 1 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Without Options the caller must exit with ExitCode; the message or the help has already been
// written to err or out.
ParsedLine ParseLineOptions(int argc, const char* const* argv, std::ostream& out,
                            std::ostream& err) {
    LineOptions options;
    // Set before parsing, so it stays when --listen is not given.
    options.Listen = kDefaultListen;
    CLI::App app(OperatorText(TextId::LineHelp), "korvalin-line");
    app.add_option("--listen", options.Listen, OperatorText(TextId::LineHelpListen))
        ->type_name("ADDRESS:PORT");
    app.add_option("--token-file", options.TokenFile, OperatorText(TextId::LineHelpTokenFile))
        ->type_name("FILE");
    app.add_option("--stations", options.StationsFile, OperatorText(TextId::LineHelpStations))
        ->type_name("FILE");
    app.add_option("--reference-serials", options.ReferenceFile,
                   OperatorText(TextId::LineHelpReference))
        ->type_name("FILE");
    // Bound to a vector, so several names can be given.
    app.add_option("--host-name", options.HostNames, OperatorText(TextId::LineHelpHostName))
        ->type_name("NAME");
    app.add_option("--web-root", options.WebRoot, OperatorText(TextId::LineHelpWebRoot))
        ->type_name("DIR");
    OptionValueRules rules;
    rules.OptionAsValue = [](const std::string& value) {
        return OperatorText(TextId::OptionGivenAsValue, {value});
    };
    rules.EmptyValue = [] { return OperatorText(TextId::EmptyOptionValue); };
    CheckOptionValues(app, rules);
    try {
        // CLI11 reports --help by throwing too. CallForHelp derives from ParseError, so it has to
        // be caught first or help would end with code 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return {std::nullopt, 0};
    } catch (const CLI::ParseError& error) {
        err << "korvalin-line: " << error.what() << '\n';
        return {std::nullopt, 2};
    }
    // Main dereferences its own ParseListenAddress result unchecked and relies on this test.
    if (!ParseListenAddress(options.Listen).has_value()) {
        err << "korvalin-line: " << OperatorText(TextId::LineBadListen, {options.Listen}) << '\n';
        return {std::nullopt, 2};
    }
    return {options, 0};
}

// A readable file with no entries gives an empty list, not nullopt.
std::optional<std::vector<std::string>> ReadListFile(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = OperatorText(TextId::LineListUnreadable, {path, std::strerror(errno)});
        return std::nullopt;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        // Tested after trimming, so an indented '#' line is skipped too; a '#' further along stays
        // part of the entry.
        if (!line.empty() && line.front() != '#') {
            lines.push_back(line);
        }
    }
    return lines;
}

std::optional<std::string> ReadTokenFile(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = OperatorText(TextId::LineTokenUnreadable, {path, std::strerror(errno)});
        return std::nullopt;
    }
    std::string line;
    // On an empty file line stays empty and an empty token is returned, which Main refuses as too
    // short.
    std::getline(in, line);
    return Trimmed(line);
}

}  // namespace korvalin::line
