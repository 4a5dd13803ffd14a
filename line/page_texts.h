// The pages speak the browser's language, Russian or English, with the programs' catalogue: every
// word of theirs, and the tiles' words and colours as the station window shows them, by phase.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "text/language.h"

namespace korvalin::line {

class PageTexts {
  public:
    // Rendered once, at the start, before any thread serves a page.
    PageTexts();
    // {"language", "texts": {key: text}, "phases": {phase: {"words": [...], "colour"}}}; a
    // writing tile's word is words[percent].
    const nlohmann::json& For(Language language) const;

  private:
    nlohmann::json russian_;
    nlohmann::json english_;
};

// Russian for a browser whose first language is Russian (ru, ru-RU) or that names none; English
// for every other.
Language LanguageOfBrowser(const std::string& acceptLanguage);

}  // namespace korvalin::line
