#!/usr/bin/env bash
# Checks that every program in scripts/deps-programs.txt is there and comes from a package that
# scripts/deps-packages.txt installs, so that a fresh machine has it too. A program counts as
# installed by the project when a package owning the program, or one of the links that lead to it
# (symbolic links and Debian alternatives, followed one step at a time), is in the package list,
# is a direct dependency of a listed package, or is one of Debian's essential packages. A program
# found only because this machine happens to have it fails the check.
#   scripts/check-deps.sh [PACKAGES_FILE [PROGRAMS_FILE]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
PACKAGES_FILE=${1:-$here/deps-packages.txt}
PROGRAMS_FILE=${2:-$here/deps-programs.txt}
# The scripts run Debian's programs before any other copy on the PATH (see scripts/test.sh).
export PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH

words() { sed 's/#.*//' "$1" | tr -s ' \t' '\n\n' | sed '/^$/d'; }

declare -A allowed=()
while read -r package; do
    allowed[$package]=listed
    # A direct dependency is installed whenever the listed package is ("a | b": either may be).
    deps=$(dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$package" 2>/dev/null || true)
    for dep in $(tr ',|' '\n\n' <<<"$deps" | sed 's/(.*)//; s/:any//; s/^ *//; s/ *$//'); do
        [ -n "${allowed[$dep]:-}" ] || allowed[$dep]="needed by $package"
    done
done < <(words "$PACKAGES_FILE")
while read -r package; do
    [ -n "${allowed[$package]:-}" ] || allowed[$package]=essential
done < <(dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" {print $1}')

# Each path from the program's name to the file itself, one symbolic link at a time.
link_chain() {
    local path=$1 next steps=0
    echo "$path"
    while [ -L "$path" ] && [ $steps -lt 20 ]; do
        next=$(readlink "$path")
        case $next in /*) ;; *) next=$(dirname "$path")/$next ;; esac
        path=$(realpath -s -m "$next")
        echo "$path"
        steps=$((steps + 1))
    done
}

# With /usr merged, dpkg may know a program by its old name (/bin/gzip for /usr/bin/gzip).
with_merged_names() {
    local path
    while read -r path; do
        echo "$path"
        case $path in /usr/bin/* | /usr/sbin/* | /usr/lib/*) echo "${path#/usr}" ;; esac
    done
}

# Each program's file and the links that lead to it; one dpkg query for all of them.
declare -A found_at=() chain_of=() owners_at=()
programs=()
while read -r program; do
    programs+=("$program")
    if [[ $program == /* ]]; then
        [ -x "$program" ] && found_at[$program]=$program
    else
        found_at[$program]=$(command -v "$program" || true)
    fi
    [ -n "${found_at[$program]:-}" ] && chain_of[$program]=$(link_chain "${found_at[$program]}" | with_merged_names)
done < <(words "$PROGRAMS_FILE")
mapfile -t all_paths < <(printf '%s\n' "${chain_of[@]}" | sed '/^$/d' | sort -u)
while IFS= read -r line; do
    path=${line#*: }
    for owner in $(tr ',' ' ' <<<"${line%%: *}"); do
        owners_at[$path]+="${owner%%:*} "  # without the architecture (pkgconf:amd64)
    done
done < <(dpkg-query -S "${all_paths[@]}" 2>/dev/null || true)

failures=0
for program in "${programs[@]}"; do
    found=${found_at[$program]:-}
    if [ -z "$found" ]; then
        echo "check-deps: MISSING $program: not installed; add its package to $(basename "$PACKAGES_FILE")"
        failures=$((failures + 1))
        continue
    fi
    owners=()
    verdict=""
    while read -r step; do
        for owner in ${owners_at[$step]:-}; do
            owners+=("$owner")
            if [ -z "$verdict" ] && [ -n "${allowed[$owner]:-}" ]; then verdict=$owner; fi
        done
    done <<<"${chain_of[$program]}"
    if [ -z "$verdict" ]; then
        if [ ${#owners[@]} -eq 0 ]; then
            echo "check-deps: NOT INSTALLED BY THE PROJECT $program: $found belongs to no Debian package"
        else
            echo "check-deps: NOT INSTALLED BY THE PROJECT $program: $found comes from ${owners[*]}, which $(basename "$PACKAGES_FILE") does not install"
        fi
        failures=$((failures + 1))
    fi
done
checked=${#programs[@]}

if [ $failures -ne 0 ]; then
    echo "check-deps: FAILED: $failures of $checked programs"
    exit 1
fi
echo "check-deps: all $checked programs come from the project's packages"
