// The whole catalogue: every text has a finished English translation that keeps its placeholders.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "text/catalogue.h"

namespace korvalin {
namespace {

// The %1..%9 a text uses.
std::set<char> Placeholders(std::string_view text) {
    // A set, so order and repeats drop out: "%2 of %1" and "%1, %2, %1" compare equal. A
    // translation may reorder its arguments but not lose or add one.
    std::set<char> found;
    // Written as i + 1 < size() so that an empty text ends the loop at once; size() - 1 would wrap
    // to a huge value.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') {
            found.insert(text[i + 1]);
        }
    }
    return found;
}

// True when text holds a Cyrillic letter (UTF-8 lead bytes 0xD0..0xD3).
bool HasCyrillic(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the byte 0xD0 reads as -48 and would miss the range below.
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0xD0 && byte <= 0xD3;
    });
}

// Matches the whole source text exactly. The pointer leads into the table that the span views, not
// into the local span, and is null when no row matches.
const Translation* FindEnglish(std::string_view source) {
    const std::span<const Translation> table = EnglishTranslations();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [source](const Translation& t) { return t.Source == source; });
    return found == table.end() ? nullptr : &*found;
}

TEST(Catalogue, EveryTextHasAFinishedEnglishTranslation) {
    for (size_t i = 0; i < kTextCount; ++i) {
        const std::string_view source = SourceText(static_cast<TextId>(i));
        SCOPED_TRACE(std::string(source));
        EXPECT_FALSE(source.empty()) << "text " << i;
        const Translation* english = FindEnglish(source);
        // Must be an ASSERT, since the lines below read through the pointer; the first text
        // without a translation therefore ends the test.
        ASSERT_NE(english, nullptr) << "no English translation of text " << i;
        EXPECT_FALSE(english->Text.empty());
        EXPECT_FALSE(HasCyrillic(english->Text)) << english->Text;
        EXPECT_EQ(Placeholders(english->Text), Placeholders(source)) << english->Text;
    }
}

TEST(Catalogue, SourceTextsAreDistinctAndTheTableIsSorted) {
    std::set<std::string_view> sources;
    for (size_t i = 0; i < kTextCount; ++i) {
        // insert reports false in second when an equal text is already in the set.
        EXPECT_TRUE(sources.insert(SourceText(static_cast<TextId>(i))).second)
            << SourceText(static_cast<TextId>(i));
    }
    const std::span<const Translation> table = EnglishTranslations();
    // The comparison goes by unsigned bytes, so Cyrillic sources sort after ASCII ones.
    EXPECT_TRUE(std::is_sorted(
        table.begin(), table.end(),
        [](const Translation& a, const Translation& b) { return a.Source < b.Source; }));
}

}  // namespace
}  // namespace korvalin
