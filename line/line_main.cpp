// korvalin-line: reads its command line and the central database's setting, refuses what would be
// unsafe (an open address without a token, a role that may change the jobs), then serves the
// pages until SIGINT or SIGTERM.
#include <ifaddrs.h>
#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <thread>

#include "central/central_config.h"
#include "central/central_schema.h"
#include "central/station_state_row.h"
#include "files/program_folder.h"
#include "line/line_options.h"
#include "line/line_server.h"
#include "line/listen_address.h"
#include "text/render.h"

namespace korvalin::line {
namespace {

constexpr int kUsage = 2;
constexpr int kCentralUnusable = 8;
constexpr size_t kShortestToken = 16;

int Refuse(const std::string& line, int code) {
    std::cerr << "korvalin-line: " << line << '\n';
    return code;
}

// Every address of this machine's interfaces, as a browser would write it in a Host header.
std::vector<std::string> InterfaceAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* each = list; each != nullptr; each = each->ifa_next) {
        if (each->ifa_addr == nullptr ||
            (each->ifa_addr->sa_family != AF_INET && each->ifa_addr->sa_family != AF_INET6)) {
            continue;
        }
        std::array<char, NI_MAXHOST> host{};
        const socklen_t size =
            each->ifa_addr->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(each->ifa_addr, size, host.data(), host.size(), nullptr, 0,
                        NI_NUMERICHOST) == 0) {
            std::string text = host.data();
            addresses.push_back(text.substr(0, text.find('%')));  // no zone index
        }
    }
    freeifaddrs(list);
    return addresses;
}

// The names the server answers to: the loopback names always, the address it listens on, and on
// an open address this machine's name, its addresses and the names given.
std::vector<std::string> OwnHostNames(const ListenAddress& address,
                                      const std::vector<std::string>& given) {
    std::vector<std::string> names = {"localhost", "127.0.0.1", "::1", address.Host};
    if (!IsLoopback(address.Host)) {
        const std::string host = HostName();
        if (!host.empty()) {
            names.push_back(host);
        }
        if (address.Host == "0.0.0.0" || address.Host == "::") {
            for (const std::string& own : InterfaceAddresses()) {
                names.push_back(own);
            }
        }
    }
    names.insert(names.end(), given.begin(), given.end());
    return names;
}

std::string WebRootOf(const LineOptions& options) {
    if (!options.WebRoot.empty()) {
        return options.WebRoot;
    }
    // Installed: /usr/bin/korvalin-line and /usr/share/korvalin/line; in the build tree: web/.
    const std::filesystem::path exe = ProgramFolder();
    const std::filesystem::path installed = exe / "../share/korvalin/line";
    return std::filesystem::is_directory(installed) ? installed.string() : (exe / "web").string();
}

// The central database this program reads, checked: the schema ours and the role read-only.
int CheckCentral(const std::string& connection) {
    CentralFault fault;
    const auto central = CentralConnection::Connect(connection, &fault);
    if (central == nullptr || !MakeReadOnly(*central, &fault) ||
        !CheckCentralSchema(*central, &fault)) {
        return Refuse(CentralFaultText(fault, CentralUse::Read), kCentralUnusable);
    }
    const std::optional<std::string> rights = WriteRightsOnJobs(*central, &fault);
    if (!rights.has_value()) {
        return Refuse(CentralFaultText(fault, CentralUse::Read), kCentralUnusable);
    }
    if (!rights->empty()) {
        return Refuse(OperatorText(TextId::LineMayWrite, {*rights}), kCentralUnusable);
    }
    return 0;
}

int Main(int argc, const char* const* argv) {
    SetOperatorLanguage(ChooseLanguage(LanguageSettingsFromEnvironment()).Chosen);
    const ParsedLine parsed = ParseLineOptions(argc, argv, std::cout, std::cerr);
    if (!parsed.Options.has_value()) {
        return parsed.ExitCode;
    }
    const LineOptions& options = *parsed.Options;
    const ListenAddress address = *ParseListenAddress(options.Listen);
    std::string error;
    std::optional<std::string> token;
    if (!options.TokenFile.empty()) {
        token = ReadTokenFile(options.TokenFile, &error);
        if (!token.has_value()) {
            return Refuse(error, kUsage);
        }
        if (token->size() < kShortestToken) {
            return Refuse(OperatorText(TextId::LineTokenTooShort, {options.TokenFile}), kUsage);
        }
    } else if (!IsLoopback(address.Host)) {
        return Refuse(OperatorText(TextId::LineNeedsToken, {options.Listen}), kUsage);
    }
    ServerSetup setup;
    for (const auto& [file, list] :
         {std::pair{options.StationsFile, &setup.Settings.ExpectedStations},
          std::pair{options.ReferenceFile, &setup.Settings.ReferenceSerials}}) {
        if (file.empty()) {
            continue;
        }
        const auto lines = ReadListFile(file, &error);
        if (!lines.has_value()) {
            return Refuse(error, kUsage);
        }
        *list = *lines;
    }
    const std::string webRoot = WebRootOf(options);
    setup.Files = LoadWebFiles(webRoot);
    if (setup.Files.count("/now.html") == 0) {
        return Refuse(OperatorText(TextId::LineWebMissing, {webRoot}), kUsage);
    }
    const std::optional<std::string> connection = CentralSettingFor(ProgramFolder());
    if (!connection.has_value()) {
        return Refuse(OperatorText(TextId::CentralNotConfigured), kUsage);
    }
    if (const std::string refused = CheckCentralConnection(*connection); !refused.empty()) {
        return Refuse(refused, kUsage);
    }
    if (const int refused = CheckCentral(*connection); refused != 0) {
        return refused;
    }
    setup.Connection = *connection;

    // The signals are taken by a thread of their own; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    AccessGuard guard(OwnHostNames(address, options.HostNames), address.Port, token);
    ChangeFeed feed(*connection);
    LineServer server(std::move(setup), guard, feed);
    if (!server.Bind(address.Host, address.Port)) {
        return Refuse(OperatorText(TextId::LineCannotListen, {options.Listen}), kUsage);
    }
    feed.Start();
    std::thread watcher([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    std::cout << OperatorText(TextId::LineListening, {Authority(address)}) << std::endl;
    server.Run();
    // Stopped by a signal: the watcher has ended. Stopped otherwise: wake the watcher.
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
    return 0;
}

}  // namespace
}  // namespace korvalin::line

int main(int argc, char** argv) {
    return korvalin::line::Main(argc, argv);
}
