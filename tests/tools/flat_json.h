// A strict reader of flat JSON objects, to check what the tool prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvalin::test {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String };
    Kind kind = Kind::Null;
    bool boolean = false;
    int64_t number = 0;
    std::string text;  // strings decoded to UTF-8
};

using JsonMembers = std::vector<std::pair<std::string, JsonValue>>;

// One object whose values are null, true, false, integers or strings, followed only by white
// space. Raw string bytes must be well-formed UTF-8 with no control characters. Members keep
// their order; nullopt on any deviation.
std::optional<JsonMembers> ParseFlatJsonObject(std::string_view text);

}  // namespace korvalin::test
