// Who may see the dashboard: requests that name one of the server's own hosts (a page of another
// site that rebinds its name to this address is refused), and, on an address other machines
// reach, only browsers that signed in once with the token and keep the session cookie.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::line {

inline constexpr const char* kSessionCookie = "korvalin_line_session";

// Equal texts, in a time that depends on neither text's bytes nor their lengths.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

class AccessGuard {
  public:
    // hostNames: the names and addresses the server answers to (compared without letter case);
    // port: its port; token: the secret of a non-loopback server, none on loopback.
    AccessGuard(std::vector<std::string> hostNames, int port, std::optional<std::string> token);

    // The request's Host header ("name" or "name:port") names this server.
    bool HostAllowed(const std::string& hostHeader) const;

    bool NeedsSignIn() const { return token_.has_value(); }
    // A new session for a matching token; nothing otherwise.
    std::optional<std::string> SignIn(const std::string& offered);
    // The request's Cookie header holds a session this server gave.
    bool SignedIn(const std::string& cookieHeader) const;

    // The Set-Cookie value for a session: unreadable by scripts, never sent by another site.
    static std::string SessionCookieValue(const std::string& session);

  private:
    std::vector<std::string> hostNames_;
    int port_;
    std::optional<std::string> token_;
    mutable std::mutex mutex_;
    std::set<std::string> sessions_;
};

}  // namespace korvalin::line
