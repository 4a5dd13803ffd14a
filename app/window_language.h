// The window's language: the choice made once at start, applied to the core's texts and to the
// window's own (Qt's translator with the embedded .qm file).
#pragma once

#include "text/language.h"

namespace korvalin {

// Sets the operator language and installs the window's translation for it (none for Russian, the
// source language). Needs the application object; call before the window is built.
void ApplyWindowLanguage(Language language);

}  // namespace korvalin
