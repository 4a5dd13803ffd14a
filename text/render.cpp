// Rendering catalogue texts: the translation lookup and the argument filling.
#include "text/render.h"

#include <algorithm>
#include <vector>

#include "text/catalogue.h"

namespace korvalin {
namespace {

// Builds a text in two steps: RenderText picks the pattern for the language, then FillArguments
// puts the arguments in. The Russian source text is both the key of the English lookup and the
// fallback when that finds nothing or an empty translation. OperatorText reads the process-wide
// language on each call.
std::string_view EnglishPattern(std::string_view source) {
    const std::span<const Translation> table = EnglishTranslations();
    // The binary search relies on the table being sorted by Source; it yields the first entry not
    // below the key, which may be another text.
    const auto found = std::lower_bound(
        table.begin(), table.end(), source,
        [](const Translation& entry, std::string_view key) { return entry.Source < key; });
    if (found == table.end() || found->Source != source || found->Text.empty()) {
        return source;
    }
    return found->Text;
}

}  // namespace

std::string FillArguments(std::string_view pattern, std::span<const std::string> args) {
    std::string text;
    text.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The '\0' for a final character lets a trailing % be copied as it is.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next >= '1' && next <= '9' &&
            static_cast<size_t>(next - '1') < args.size()) {
            // The argument goes straight to the output and is not scanned again. Only one digit
            // counts: "%12" gives the first argument, then "2".
            text += args[static_cast<size_t>(next - '1')];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

std::string FillArguments(std::string_view pattern, std::initializer_list<std::string> args) {
    return FillArguments(pattern, std::span<const std::string>(args.begin(), args.size()));
}

std::string RenderText(TextId id, std::span<const std::string> args, Language language) {
    const std::string_view source = SourceText(id);
    const std::string_view pattern =
        language == Language::English ? EnglishPattern(source) : source;
    return FillArguments(pattern, args);
}

std::string OperatorText(TextId id, std::initializer_list<std::string> args) {
    return RenderText(id, std::span<const std::string>(args.begin(), args.size()),
                      OperatorLanguage());
}

}  // namespace korvalin
