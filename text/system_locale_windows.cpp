// On Windows the language of the user's interface, as the system names it ("ru-RU"): the display
// language the user chose, not the regional format, which a Russian user of an English Windows
// (or the reverse) may well have set otherwise.
#include <windows.h>

#include "text/system_locale.h"

namespace korvalin {

std::string SystemLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID interfaceLanguage = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(interfaceLanguage, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) {
        return {};
    }
    // Locale names are ASCII letters, digits and hyphens.
    std::string ascii;
    for (const wchar_t* c = name; *c != L'\0'; ++c) {
        ascii += static_cast<char>(*c < 0x80 ? *c : '?');
    }
    return ascii;
}

}  // namespace korvalin
