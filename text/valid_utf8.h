// Texts that must be UTF-8 (JSON lines, the central database) come from devices, files and
// command lines unchecked. One rule makes them valid: each byte that does not belong to a valid
// UTF-8 sequence becomes U+FFFD, as nlohmann-json's replace handler does when the JSON lines are
// written, so that a text reads the same in a JSON line and on the server.
#pragma once

#include <string>
#include <string_view>

namespace korvalin {

// text itself when it is valid UTF-8; else with each invalid byte replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);

}  // namespace korvalin
