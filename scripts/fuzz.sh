#!/usr/bin/env bash
# Builds the libFuzzer target with clang in build-fuzz/ and runs it; fails on a crash.
#   scripts/fuzz.sh [SECONDS]    run time, 60 by default
# The corpus grows in build-fuzz/corpus across runs; crash inputs land in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_TO_RUN=${1:-60}
MAX_LEN=70000   # bytes: room for containers past 65536, where the checksum coverage wraps
BUILD=build-fuzz
JOBS=${JOBS:-2}

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed" >&2; exit 1; }

# Tests stay configured (the fuzz folder lives under tests/), but only the fuzz targets are built.
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVALIN_WERROR=ON -DKORVALIN_BUILD_FUZZ=ON -DKORVALIN_BUILD_APP=OFF \
    -DKORVALIN_BUILD_BENCH=OFF -DKORVALIN_BUILD_TESTS=ON
cmake --build "$BUILD" -j "$JOBS" --target container_fuzz container_fuzz_corpus

mkdir -p "$BUILD/corpus" "$BUILD/artifacts"
echo "=== fuzzing the image container for ${SECONDS_TO_RUN} s"
"$BUILD/tests/fuzz/container_fuzz" \
    -max_total_time="$SECONDS_TO_RUN" -max_len="$MAX_LEN" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$BUILD/artifacts/" \
    "$BUILD/corpus" "$BUILD/tests/fuzz/seeds"
