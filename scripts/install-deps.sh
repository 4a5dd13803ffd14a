#!/usr/bin/env bash
# Installs the Debian 12 packages that Korvalin's build, its tests and the README's commands use.
# Idempotent: only missing packages are installed; works as root or through sudo.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config  # the build
  clang libclang-rt-14-dev                      # scripts/fuzz.sh: clang with libFuzzer
  clang-format                                  # scripts/check-format.sh (CI)
  libgtest-dev                                  # the tests
  qt6-base-dev qt6-base-dev-tools libgl-dev     # the window (Qt 6 Widgets, moc, rcc)
  qt6-tools-dev qt6-l10n-tools                  # the window's translations (lupdate, lrelease)
  python3                                       # the build: korvalin-cli's English table from the .ts
  libsimpleini-dev libudev-dev libasound2-dev   # settings file, tty bridges, tones
  libsqlite3-dev libssl-dev sqlite3             # job history (SQLite, SHA-256), its shell in the README
  libcli11-dev nlohmann-json3-dev               # korvalin-cli's arguments; JSON output
  umockdev libumockdev-dev                      # tests of the tty bridge on emulated devices
  python3                                       # tests: korvalin-cli history's CSV read by Python's csv
  fonts-dejavu-core fonts-dejavu-extra          # the window's fonts (DejaVu Sans, Sans Condensed)
  dpkg-dev file                                 # cpack -G DEB (dpkg-shlibdeps)
  mingw-w64 g++-mingw-w64-x86-64-posix          # scripts/build-windows.sh: the Windows cross build
  googletest                                    # its tests: GoogleTest's sources, cross-compiled
  wine64 wine                                   # scripts/test-windows.sh: Wine; `wine` puts wine and wineserver on the PATH
  ccache mold                                   # CI time: a compiler cache and a faster linker
  postgresql libpq-dev                          # the central history: libpq, and the server its tests start
  lintian help2man                              # the .deb: its check, the command-line programs' man pages
  shared-mime-info xdg-utils desktop-file-utils # the .eraw MIME type and desktop entries, checked after install
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
