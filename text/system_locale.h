// The system's own locale name where the environment names none: on Windows the user's locale
// ("ru-RU", "en-US"), which its programs follow instead of LANG; elsewhere nothing, as the
// environment is the locale there.
#pragma once

#include <string>

namespace korvalin {

std::string SystemLocaleName();

}  // namespace korvalin
