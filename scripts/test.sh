#!/usr/bin/env bash
# Installs what is missing, builds Korvalin with warnings as errors and runs the whole test suite.
#   scripts/test.sh          normal build in build/
#   scripts/test.sh --all    also the format check, the Windows cross build tested under Wine,
#                            AddressSanitizer+UBSan, ThreadSanitizer and a short fuzz run (CI)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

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

if [ "${1:-}" = "--all" ]; then
    bash scripts/check-format.sh
fi

build_and_test build all --

if [ "${1:-}" = "--all" ]; then
    # The Windows programs, cross-built and run under Wine; compared with the normal build above.
    JOBS=$JOBS bash scripts/test-windows.sh build
    build_and_test build-asan all -- -DKORVALIN_SANITIZE=address -DKORVALIN_BUILD_BENCH=OFF
    # Only the programs of the threaded tests: the rest would be built and never run.
    build_and_test build-tsan korvalin_thread_tests -L threads -- -DKORVALIN_SANITIZE=thread \
        -DKORVALIN_BUILD_BENCH=OFF
    if command -v clang++ >/dev/null; then
        bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
    fi
fi
