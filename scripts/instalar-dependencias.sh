#!/usr/bin/env bash
# Installs, from Debian's archive, what building, testing and showing Tesmivar need.
# Packages already present are left alone, so a second run costs only the dpkg query.
set -euo pipefail

paquetes=(
  build-essential cmake ninja-build pkg-config python3 unicode-data
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev
  fonts-liberation2
  qt6-qpa-plugins
  clang libclang-rt-14-dev
)
if [ "${1:-}" = "--pantalla" ]; then
  # Only for running the window on a machine without a desktop, and for screenshots.
  paquetes+=(xvfb openbox imagemagick x11-utils xdotool)
fi

faltan=()
for p in "${paquetes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
done
if [ ${#faltan[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${faltan[@]}"
fi
