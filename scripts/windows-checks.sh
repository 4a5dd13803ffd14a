# Checks shared by the Windows phase's scripts (sourced, not run).
# shellcheck shell=bash

# flash_holds_image FLASH IMAGE LINUX_BUILD: a simulated device's 512 KB flash file holds the
# image's payload where the default part (LPC1768, SectorMap30) is written, from sector 10 at
# 0xA000, and the bytes before it are still erased. Says what differs on stderr.
flash_holds_image() {
    local flash=$1 image=$2 linux_build=$3 scratch payload_size
    [ -f "$flash" ] || { echo "no flash file $flash" >&2; return 1; }
    [ "$(stat -c %s "$flash")" -eq 524288 ] || { echo "$flash is not 512 KB" >&2; return 1; }
    payload_size=$("$linux_build/tools/korvalin-image" info --json "$image" |
        grep -o '"payload_size":[0-9]*' | cut -d: -f2)
    scratch=$(mktemp -d)
    tail -c "$payload_size" "$image" >"$scratch/payload.bin"
    head -c $((0xA000)) /dev/zero | tr '\0' '\377' >"$scratch/erased.bin"
    local ok=0
    cmp -n $((0xA000)) "$scratch/erased.bin" "$flash" >&2 || { echo "$flash: bytes before the image changed" >&2; ok=1; }
    cmp -i 0:$((0xA000)) -n "$payload_size" "$scratch/payload.bin" "$flash" >&2 ||
        { echo "$flash does not hold the image" >&2; ok=1; }
    rm -rf "$scratch"
    return $ok
}

# read_only_folder DIR: makes DIR refuse new files, as a program folder under Program Files does for
# a user: without write permission, and for root, whom permissions do not stop, immutable as well.
# Fails when the folder still takes a new file.
read_only_folder() {
    chmod 555 "$1"
    if [ "$(id -u)" -eq 0 ]; then
        chattr +i "$1" 2>/dev/null || true
    fi
    ! touch "$1/.write-test" 2>/dev/null
}

# writable_folder DIR: undoes read_only_folder, so that the folder can be removed.
writable_folder() {
    [ -d "$1" ] || return 0
    chattr -i "$1" 2>/dev/null || true
    chmod 755 "$1"
}
