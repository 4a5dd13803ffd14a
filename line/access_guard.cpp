// Host names, the token and the sessions.
#include "line/access_guard.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace korvalin::line {
namespace {

// Decides whether a request may see the pages, by two separate checks: its Host header against the
// configured names, and its session cookie against the sessions handed out. Both sides of a name
// comparison go through the same lowering and bracket removal. SignIn trades the token for a
// random session, which SignedIn later looks for in the cookies; the set of sessions is shared
// between threads under mutex_, while the names, port and token stay fixed after construction.
constexpr size_t kSessionBytes = 32;

std::string Lower(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> Digest(std::string_view text) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
    return digest;
}

std::string Hex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 0x0f];
    }
    return hex;
}

// The name part of a Host header: "[::1]:8080" -> "[::1]", "line.local:8080" -> "line.local";
// the port, when given, must be ours.
std::optional<std::string> HostName(const std::string& header, int port) {
    std::string name = header;
    std::string portText;
    const size_t bracket = header.rfind(']');
    const size_t colon = header.rfind(':');
    // A colon inside the brackets belongs to an IPv6 address: in "[::1]" the last colon comes
    // before the bracket, so there is no port to split off.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        name = header.substr(0, colon);
        portText = header.substr(colon + 1);
    }
    if (!portText.empty() && portText != std::to_string(port)) {
        return std::nullopt;
    }
    // The brackets go as well, so "[::1]:8080" ends as "::1", the form the constructor stores.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    return Lower(name);
}

}  // namespace

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    // Digests of equal length: the comparison's time says nothing about either text.
    const auto left = Digest(a);
    const auto right = Digest(b);
    return CRYPTO_memcmp(left.data(), right.data(), left.size()) == 0;
}

AccessGuard::AccessGuard(std::vector<std::string> hostNames, int port,
                         std::optional<std::string> token)
    : port_(port), token_(std::move(token)) {
    for (const std::string& name : hostNames) {
        std::string bare = Lower(name);
        if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
            bare = bare.substr(1, bare.size() - 2);
        }
        hostNames_.push_back(bare);
    }
}

bool AccessGuard::HostAllowed(const std::string& hostHeader) const {
    const std::optional<std::string> name = HostName(hostHeader, port_);
    return name.has_value() && !name->empty() &&
           std::find(hostNames_.begin(), hostNames_.end(), *name) != hostNames_.end();
}

std::optional<std::string> AccessGuard::SignIn(const std::string& offered) {
    // Without a configured token nobody can sign in, whatever is offered.
    if (!token_.has_value() || !ConstantTimeEqual(offered, *token_)) {
        return std::nullopt;
    }
    std::array<unsigned char, kSessionBytes> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return std::nullopt;
    }
    // 32 random bytes give 64 hex digits, which need no escaping in a cookie.
    std::string session = Hex(bytes.data(), bytes.size());
    const std::lock_guard<std::mutex> lock(mutex_);
    sessions_.insert(session);
    return session;
}

bool AccessGuard::SignedIn(const std::string& cookieHeader) const {
    const std::string prefix = std::string(kSessionCookie) + "=";
    size_t at = 0;
    while (at < cookieHeader.size()) {
        // The last pair has no semicolon: find gives npos, which min cuts to the header's length.
        const size_t end = std::min(cookieHeader.find(';', at), cookieHeader.size());
        std::string_view pair(cookieHeader.data() + at, end - at);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        // prefix includes the equals sign, so a cookie whose name merely starts the same way does
        // not match.
        if (pair.substr(0, prefix.size()) == prefix) {
            const std::string session(pair.substr(prefix.size()));
            const std::lock_guard<std::mutex> lock(mutex_);
            // A pair that matches no session does not end the search; a later cookie of the same
            // name may still match.
            for (const std::string& known : sessions_) {
                if (ConstantTimeEqual(session, known)) {
                    return true;
                }
            }
        }
        at = end + 1;
    }
    return false;
}

std::string AccessGuard::SessionCookieValue(const std::string& session) {
    return std::string(kSessionCookie) + "=" + session + "; HttpOnly; SameSite=Strict; Path=/";
}

}  // namespace korvalin::line
