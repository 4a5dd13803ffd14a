// The windows' language: the choice made once at start, applied to the core's texts and to the
// window's own (Qt's translator with the embedded .qm file). Both Qt windows start the same way.
#pragma once

#include "text/language.h"

namespace korvalin {

// Chooses the operator language from the environment and sets it for the core's texts; an unknown
// language asked for is said on the standard error. Before the application object exists.
Language ChooseStartLanguage();

// Sets the operator language and installs the window's translation for it (none for Russian, the
// source language). Needs the application object; call before the window is built.
void ApplyWindowLanguage(Language language);

}  // namespace korvalin
