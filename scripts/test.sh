#!/usr/bin/env bash
# Installs what is missing, builds Korvalin with warnings as errors and runs the whole test suite.
#   scripts/test.sh          normal build in build/
#   scripts/test.sh --all    also the dependency check, the format check, the Windows cross build
#                            tested under Wine, AddressSanitizer+UBSan, ThreadSanitizer and a short
#                            fuzz run (CI)
# Each phase's time is printed at the end, whether the run passed or not.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

# Debian's programs, installed by scripts/install-deps.sh, come before any other copy on the PATH
# (a Python or a compiler of the user's own would hide a missing package).
export PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH
JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1
# The compiler cache is shared by every clone on this machine: paths inside the tree are hashed
# relative to it, and the build folder's own path is left out of the hash.
export CCACHE_BASEDIR=$ROOT
export CCACHE_NOHASHDIR=true
# The sanitizer trees: -O1 as the sanitizers advise, line tables only (enough for their reports).
SANITIZER_FLAGS=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DKORVALIN_BUILD_BENCH=OFF)

PHASES=()
RUN_START=$(date +%s)
report_times() {
    local status=$?
    echo "=== phase times"
    for line in "${PHASES[@]}"; do echo "    $line"; done
    echo "    total: $(($(date +%s) - RUN_START)) s"
    return $status
}
trap report_times EXIT
phase() { # name, command...
    local name=$1 start
    shift
    start=$(date +%s)
    "$@"
    PHASES+=("$name: $(($(date +%s) - start)) s")
}

build_and_test() { # dir, build target, ctest args..., -- cmake args...
    local dir=$1 target=$2; shift 2
    local ctest_args=() cmake_args=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    cmake_args=("$@")
    echo "=== $dir: configure ${cmake_args[*]:-}"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALIN_WERROR=ON "${cmake_args[@]}"
    echo "=== $dir: build"
    cmake --build "$dir" -j "$JOBS" --target "$target"
    echo "=== $dir: test"
    ctest --test-dir "$dir" -j "$JOBS" --timeout 300 "${ctest_args[@]}"
}

phase "install" bash scripts/install-deps.sh
if [ "${1:-}" = "--all" ]; then
    phase "dependency check" bash scripts/check-deps.sh
    phase "format check" bash scripts/check-format.sh
fi

# korvalin-line's chart library, pinned by line/package-lock.json, before the build copies it.
phase "web packages" bash scripts/line-web.sh
phase "normal build and tests" build_and_test build all --
if [ "${1:-}" = "--all" ]; then
    # The .deb: lintian, installed with dpkg -i, the .eraw type as the desktop sees it.
    phase "Debian package" bash scripts/check-package.sh build
fi

if [ "${1:-}" = "--all" ]; then
    # The Windows programs, cross-built and run under Wine; compared with the normal build above.
    phase "Windows build and tests" env JOBS="$JOBS" bash scripts/test-windows.sh build
    phase "AddressSanitizer build and tests" build_and_test build-asan all -- \
        -DKORVALIN_SANITIZE=address "${SANITIZER_FLAGS[@]}"
    # Only the programs of the threaded tests: the rest would be built and never run.
    phase "ThreadSanitizer build and tests" build_and_test build-tsan korvalin_thread_tests \
        -L threads -- -DKORVALIN_SANITIZE=thread "${SANITIZER_FLAGS[@]}"
    phase "fuzz" bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi
