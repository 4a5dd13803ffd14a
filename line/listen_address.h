// Where korvalin-line listens: ADDRESS:PORT as given on its command line, and whether only this
// machine can reach it.
#pragma once

#include <optional>
#include <string>

namespace korvalin::line {

inline constexpr const char* kDefaultListen = "127.0.0.1:8080";

struct ListenAddress {
    std::string Host;  // an IPv4 or IPv6 address (without brackets) or a name
    int Port = 0;
};

// "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:80", "localhost:8080"; nothing when malformed.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

// True for the loopback addresses (127.0.0.0/8, ::1) and the name localhost: no other machine
// reaches the server there.
bool IsLoopback(const std::string& host);

// The address as a URL's authority: [::1]:8080, 127.0.0.1:8080.
std::string Authority(const ListenAddress& address);

}  // namespace korvalin::line
