// The console the program writes to: UTF-8 operator texts, and the escape sequences that redraw
// the device lines in place (console_posix.cpp, console_windows.cpp).
#pragma once

namespace korvalin::cli {

// On Windows: switches the console's output code page to UTF-8 and turns on its handling of
// escape sequences (pipes and files get the same bytes either way). On Linux, whose terminals do
// both: a write to a closed pipe fails instead of raising SIGPIPE.
void PrepareConsole();

}  // namespace korvalin::cli
