#!/usr/bin/env bash
# Makes the Debian package from a built Linux tree and checks it as a target machine sees it:
#   1. lintian: no error (the warnings that remain are explained in docs/linux-devices.md,
#      "The Debian package");
#   2. dpkg -i on this machine (needs root; the libraries it depends on are those the build used);
#   3. xdg-mime query filetype on the demo image names application/x-korvalin-image, and
#      xdg-mime query default for that type names korvalin.desktop, with a fresh HOME so that no
#      user's choice counts;
#   4. the installed programs run, and their manual pages are there.
# The package is removed again at the end unless KEEP_INSTALLED=1. Any wrong result ends the
# script with a message and a non-zero status.
#   scripts/check-package.sh [BUILD_DIR]   (default build/)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
MIME_TYPE=application/x-korvalin-image

fail() {
    echo "check-package: FAILED: $*" >&2
    exit 1
}

[ "$(id -u)" -eq 0 ] || fail "dpkg -i needs root"
for program in cpack lintian dpkg xdg-mime mimetype; do
    command -v "$program" >/dev/null || fail "$program is not installed (scripts/install-deps.sh)"
done

echo "=== package: building the tree and the .deb"
cmake --build "$BUILD" -j "${JOBS:-2}"
rm -f "$BUILD"/korvalin_*.deb
(cd "$BUILD" && cpack -G DEB >cpack.log) || { cat "$BUILD/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$BUILD"/korvalin_*.deb)
echo "built $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

echo "=== package: lintian"
status=0
lintian --fail-on error --display-info "$deb" >"$BUILD/lintian.txt" 2>&1 || status=$?
cat "$BUILD/lintian.txt"
[ "$status" -eq 0 ] || fail "lintian reports errors (exit $status)"
echo "lintian: $(grep -c '^E:' "$BUILD/lintian.txt" || true) errors, $(grep -c '^W:' "$BUILD/lintian.txt" || true) warnings"

echo "=== package: dpkg -i"
remove() { [ "${KEEP_INSTALLED:-0}" = 1 ] || dpkg -r korvalin >/dev/null 2>&1 || true; }
trap remove EXIT
dpkg -i "$deb"

echo "=== package: the desktop sees .eraw files"
home=$(mktemp -d)
trap 'remove; rm -rf "$home"' EXIT
cp "$BUILD/demo/demo.eraw" "$home/demo.eraw"
desktop_env=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID
    -u XDG_DATA_HOME -u XDG_DATA_DIRS -u XDG_CONFIG_HOME -u XDG_CONFIG_DIRS HOME="$home")
filetype=$("${desktop_env[@]}" xdg-mime query filetype "$home/demo.eraw")
echo "xdg-mime query filetype demo.eraw: $filetype"
[ "$filetype" = "$MIME_TYPE" ] || fail "demo.eraw is $filetype, not $MIME_TYPE"
default=$("${desktop_env[@]}" xdg-mime query default "$MIME_TYPE")
echo "xdg-mime query default $MIME_TYPE: $default"
[ "$default" = korvalin.desktop ] || fail "the default for $MIME_TYPE is '$default', not korvalin.desktop"
grep -q "^Exec=korvalin %f$" /usr/share/applications/korvalin.desktop || fail "the entry does not open a file"

echo "=== package: the installed programs"
/usr/bin/korvalin-image info /usr/bin/korvalin-cli | tee "$home/info.txt" || true
grep -q "carrying no bound image" "$home/info.txt" || fail "korvalin-image info on korvalin-cli"
/usr/bin/korvalin-image info "$home/demo.eraw" >/dev/null || fail "korvalin-image info on demo.eraw"
/usr/bin/korvalin-image bind /usr/bin/korvalin-cli "$home/demo.eraw" -o "$home/korvalin-cli" >/dev/null ||
    fail "binding into the installed (stripped) korvalin-cli"
/usr/bin/korvalin-image info "$home/korvalin-cli" | grep -q TAVI-2.19 || fail "info on the bound copy"
for page in korvalin korvalin-cli korvalin-image; do
    [ -f "/usr/share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
done
echo "=== package checks passed"
