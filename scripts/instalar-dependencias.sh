#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs, from Debian's archive, what building, testing and showing Tesmivar need.
#   instalar-dependencias.sh [--pantalla] [--lector] [--windows] [--paquete] [--licencias]
# Packages already present are left alone, so a second run costs only the dpkg query.
set -euo pipefail

paquetes=(
  build-essential cmake ninja-build pkg-config python3 unicode-data liburing-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  libgtest-dev libgmock-dev
  fonts-liberation2
  qt6-qpa-plugins
  clang libclang-rt-14-dev
  desktop-file-utils appstream file
  # A FUSE mount for the rewrite's tests: a file system without the calls that most others have.
  bindfs
)
for opcion in "$@"; do
  case $opcion in
    # Only for running the window on a machine without a desktop, for screenshots, and for
    # hearing it through the accessibility bus as a screen reader does (tests/linux/anuncio_test.sh).
    --pantalla) paquetes+=(xvfb openbox imagemagick x11-utils xdotool qt6ct dbus-daemon at-spi2-core python3-pyatspi) ;;
    # Orca itself, for anuncio_test.sh --orca: what a screen reader says, from its own log.
    --lector) paquetes+=(orca) ;;
    # Building for Windows here, and running what was built under Wine.
    --windows) paquetes+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine wine64 zip) ;;
    # Only for building the Debian package: dpkg-shlibdeps computes its dependencies, dpkg-buildflags
    # gives Debian's hardening flags, lintian checks the result as a distribution would.
    --paquete) paquetes+=(dpkg-dev lintian) ;;
    # `reuse lint`: every file of the repository says its license.
    --licencias) paquetes+=(reuse) ;;
    *) echo "instalar-dependencias.sh: opción desconocida: $opcion" >&2; exit 2 ;;
  esac
done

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
