// ADDRESS:PORT read and judged.
#include "line/listen_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace korvalin::line {
namespace {

// The digits must fill the whole text: "80x" stops early, an empty text or one too big for an int
// sets the error, and "0" or "65536" falls outside the range.
std::optional<int> PortOf(const std::string& text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
    // The last colon splits, so "[::1]:8080" gives the host "[::1]" and the port "8080".
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        // Fewer than three characters means empty brackets, "[]".
        if (host.size() < 3 || host.back() != ']') {
            return std::nullopt;
        }
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return std::nullopt;  // an IPv6 address needs its brackets
    }
    const std::optional<int> port = PortOf(text.substr(colon + 1));
    if (!port.has_value()) {
        return std::nullopt;
    }
    return ListenAddress{host, *port};
}

// Names other than localhost are not resolved and count as reachable from outside.
bool IsLoopback(const std::string& host) {
    if (host == "localhost") {
        return true;
    }
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

// Puts back the brackets that ParseListenAddress took off.
std::string Authority(const ListenAddress& address) {
    const bool v6 = address.Host.find(':') != std::string::npos;
    return (v6 ? "[" + address.Host + "]" : address.Host) + ":" + std::to_string(address.Port);
}

}  // namespace korvalin::line
