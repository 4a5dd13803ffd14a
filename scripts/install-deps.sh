#!/usr/bin/env bash
# Installs the Debian 12 packages listed in scripts/deps-packages.txt: what Korvalin's build, its
# tests, its scripts and the README's commands use. Idempotent: only missing packages are
# installed; works as root or through sudo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t PACKAGES < <(sed 's/#.*//' "$here/deps-packages.txt" | tr -s ' \t' '\n\n' | sed '/^$/d')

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
