// The replacement of invalid UTF-8 bytes, done by the same serializer the JSON lines use.
#include "text/valid_utf8.h"

#include <nlohmann/json.hpp>

namespace korvalin {

std::string ValidUtf8(std::string_view text) {
    // Written as a JSON string with the JSON lines' handler and read back: the replacement is
    // theirs byte for byte, and a valid text comes back as it was.
    const nlohmann::json value = std::string(text);
    const std::string quoted = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return nlohmann::json::parse(quoted).get<std::string>();
}

}  // namespace korvalin
