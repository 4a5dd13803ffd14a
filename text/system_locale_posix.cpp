// On Linux the locale is the environment's (LC_ALL, LC_MESSAGES, LANG): no other name.
#include "text/system_locale.h"

namespace korvalin {

std::string SystemLocaleName() {
    return {};
}

}  // namespace korvalin
