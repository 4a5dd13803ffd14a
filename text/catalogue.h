// The catalogue of the core's operator texts: the Russian source text of every identifier, and the
// English translations generated at build time from translations/korvalin_en.ts.
#pragma once

#include <span>
#include <string_view>

#include "text/text_id.h"

namespace korvalin {

// The context the core's texts have in the .ts files.
inline constexpr std::string_view kCoreTextContext = "CoreText";

// The Russian text of id, with %1, %2, ... where its arguments go.
std::string_view SourceText(TextId id);

struct Translation {
    std::string_view Source;
    std::string_view Text;
};

// The finished English translations of the core's context, sorted by source text (generated).
std::span<const Translation> EnglishTranslations();

}  // namespace korvalin
