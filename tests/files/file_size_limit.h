// Running a write in a child process whose files may not grow past a limit: the write then fails
// part-way, as it would on a full disk or when the program is killed while writing.
#pragma once

#include <cstddef>
#include <functional>

namespace korvalin::test {

// Runs `write` in a forked child with RLIMIT_FSIZE set to `limitBytes` (SIGXFSZ ignored, so the
// system call fails with EFBIG). Returns the child's exit code: 0 when `write` returned true,
// 1 when it returned false, -1 when the child did not end normally.
int RunWithFileSizeLimit(size_t limitBytes, const std::function<bool()>& write);

}  // namespace korvalin::test
