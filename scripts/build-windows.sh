#!/usr/bin/env bash
# Cross-builds the Windows programs with mingw-w64: korvalin-cli.exe, korvalin-image.exe, the
# windows korvalin.exe and korvalin-station.exe (Windows API, win32/), the core tests, the window
# model's tests, the views' tests and UI checks, and the test double of the vendor's FTD2XX.DLL, in build-windows/ (or the folder given).
#   scripts/build-windows.sh [BUILD_DIR]
# The Qt windows, the job history (SQLite, OpenSSL) and the Linux tty backend are not built. Release
# without debug information: the programs stay small enough to copy around (a few MB each); -O2,
# as the native build, since GCC 12 at -O3 warns falsely (-Wrestrict) inside libstdc++.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${1:-build-windows}
JOBS=${JOBS:-$(nproc)}

cmake -S . -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DKORVALIN_WERROR=ON \
    -DKORVALIN_BUILD_APP=OFF \
    -DKORVALIN_BUILD_BENCH=OFF \
    -DKORVALIN_WITH_HISTORY=OFF \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/wine-run.sh"
cmake --build "$BUILD_DIR" -j "$JOBS"
