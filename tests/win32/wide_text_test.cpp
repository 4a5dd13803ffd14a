// UTF-8 to UTF-16 at the controls' edge: Cyrillic, signs and characters beyond 16 bits survive
// the way there and back.
#include <gtest/gtest.h>

#include "win32/wide_text.h"

namespace korvalin::win32 {
namespace {

TEST(WideText, RoundTripsEveryKindOfCharacter) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L""},
        {"Прошито: 3", L"\u041f\u0440\u043e\u0448\u0438\u0442\u043e: 3"},
        {"— 100.0 %", L"\u2014 100.0 %"},
        {"\xF0\x9F\x94\xA7", L"\xD83D\xDD27"},  // U+1F527: a surrogate pair
    };
    for (const auto& [utf8, wide] : cases) {
        EXPECT_EQ(Wide(utf8), wide) << utf8;
        EXPECT_EQ(Utf8(wide), utf8) << utf8;
    }
}

}  // namespace
}  // namespace korvalin::win32
