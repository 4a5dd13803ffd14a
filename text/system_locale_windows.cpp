// On Windows the user's locale, as the system's settings name it ("ru-RU").
#include <windows.h>

#include "text/system_locale.h"

namespace korvalin {

std::string SystemLocaleName() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) == 0) {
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
