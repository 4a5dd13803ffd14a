// The Windows console shows its output code page's text and, once asked, handles escape sequences.
#include <windows.h>

#include "cli/console.h"

namespace korvalin::cli {

void PrepareConsole() {
    // Both fail harmlessly when the output is not a console.
    ::SetConsoleOutputCP(CP_UTF8);
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode)) {
        ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

}  // namespace korvalin::cli
