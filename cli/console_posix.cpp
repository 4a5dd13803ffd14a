// Linux terminals show UTF-8 text and handle escape sequences as they are; a closed or lost
// output is an output error, never the end of the program nor a write into another file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "cli/console.h"

namespace korvalin::cli {

void PrepareConsole() {
    // Without this a reader that goes away (`| head -3`) would kill the program with SIGPIPE in
    // the middle of its jobs; ignored, the write fails, the jobs finish and the exit code says so.
    std::signal(SIGPIPE, SIG_IGN);
    // A standard descriptor the program was started without would be the number the next opened
    // file (a flash file, a bench file) gets, and its output would go there. Held by /dev/null
    // opened for reading, writes to it fail and are reported as lost output.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (held != -1 && held != fd) {
                dup2(held, fd);
                close(held);
            }
        }
    }
}

}  // namespace korvalin::cli
