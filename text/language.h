// The operator's language: Russian (the source language of every text) or English, chosen from the
// environment once at start.
#pragma once

#include <string>
#include <string_view>

namespace korvalin {

enum class Language { Russian, English };

// What the environment asks for, as read by the program.
struct LanguageSettings {
    std::string Override;    // KORVALIN_LANG: "ru" or "en"; empty when unset
    std::string LcAll;       // LC_ALL
    std::string LcMessages;  // LC_MESSAGES
    std::string Lang;        // LANG; where it is unset, the system's locale name (Windows)
};

struct LanguageChoice {
    Language Chosen = Language::Russian;
    // KORVALIN_LANG held a value other than "ru" or "en": the locale decided instead.
    bool UnknownOverride = false;
};

// KORVALIN_LANG=ru|en, in any letter case, wins. Otherwise the first non-empty of LC_ALL,
// LC_MESSAGES and LANG: Russian for ru, ru_* and ru-* and for the C or POSIX locale (or none at
// all), English for every other locale.
LanguageChoice ChooseLanguage(const LanguageSettings& settings);

// The settings from this process's environment.
LanguageSettings LanguageSettingsFromEnvironment();

// The process-wide language every operator text is rendered in; Russian until set. Front ends set
// it once at start, before any thread of theirs runs.
void SetOperatorLanguage(Language language);
Language OperatorLanguage();

// Sets the operator language for its lifetime, then restores the one before (for tests).
class ScopedOperatorLanguage {
  public:
    explicit ScopedOperatorLanguage(Language language) : before_(OperatorLanguage()) {
        SetOperatorLanguage(language);
    }
    ~ScopedOperatorLanguage() { SetOperatorLanguage(before_); }
    ScopedOperatorLanguage(const ScopedOperatorLanguage&) = delete;
    ScopedOperatorLanguage& operator=(const ScopedOperatorLanguage&) = delete;

  private:
    Language before_;
};

}  // namespace korvalin
