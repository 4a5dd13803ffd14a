#!/usr/bin/env bash
# Installs what is missing, builds Korvalin with warnings as errors and runs the whole test suite.
#   scripts/test.sh          normal build in build/
#   scripts/test.sh --all    also AddressSanitizer+UBSan, ThreadSanitizer and a short fuzz run (CI)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

build_and_test() { # dir, ctest args..., -- cmake args...
    local dir=$1; shift
    local ctest_args=() cmake_args=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    cmake_args=("$@")
    echo "=== $dir: configure ${cmake_args[*]:-}"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALIN_WERROR=ON "${cmake_args[@]}"
    echo "=== $dir: build"
    cmake --build "$dir" -j "$JOBS"
    echo "=== $dir: test"
    ctest --test-dir "$dir" -j "$JOBS" --timeout 300 "${ctest_args[@]}"
}

build_and_test build --

if [ "${1:-}" = "--all" ]; then
    build_and_test build-asan -- -DKORVALIN_SANITIZE=address -DKORVALIN_BUILD_BENCH=OFF
    build_and_test build-tsan -L threads -- -DKORVALIN_SANITIZE=thread -DKORVALIN_BUILD_BENCH=OFF
    if command -v clang++ >/dev/null; then
        bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
    fi
fi
