#!/usr/bin/env bash
# Installs the Debian 12 packages listed in scripts/deps-packages.txt: what Korvalin's build, its
# tests, its scripts and the README's commands use. Idempotent: only missing packages are
# installed; works as root or through sudo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t PACKAGES < <(sed 's/#.*//' "$here/deps-packages.txt" | tr -s ' \t' '\n\n' | sed '/^$/d')

# A name an installed package provides counts as installed: Node's own nodejs package, for one,
# provides npm and conflicts with Debian's.
declare -A provided=()
while read -r name; do
  [ -n "$name" ] && provided[$name]=1
done < <(dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null | awk -F'|' '$1 ~ /^ii/ {print $2}' |
  tr ',' '\n' | sed 's/(.*)//; s/:any//; s/^ *//; s/ *$//')

missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${provided[$p]:-}" ] && continue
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
