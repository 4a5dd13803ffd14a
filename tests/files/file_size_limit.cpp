// A child process with a small file size limit.
#include "tests/files/file_size_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace korvalin::test {

// Forks so that the lowered limit binds only the child, runs the callback there and passes its
// result back through the exit status.
int RunWithFileSizeLimit(size_t limitBytes, const std::function<bool()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        // Code 2 keeps a limit that could not be set apart from a write that failed.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(2);
        }
        ::_exit(write() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace korvalin::test
