#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package of Tesmivar: installs what is missing (dpkg-shlibdeps, from dpkg-dev,
# computes the package's dependencies and needs `file`), builds in Release into build-paquete/
# (without the tests, which the package does not hold), writes dist/tesmivar_VERSION_ARCH.deb,
# and checks it with lintian: any error or warning fails the script, as it would keep the package
# out of a distribution. Tags the package overrides say why in linux/lintian-overrides.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$raiz/scripts/instalar-dependencias.sh" --paquete
construccion="$raiz/build-paquete"
# Debian's own build flags, which a package built by its tools would get: fortified functions,
# stack protector, read-only relocations bound at start. Given on every run, so that a build
# folder configured before keeps them. No -g: the package's program is stripped.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
banderas_cxx="$(cd "$raiz" && dpkg-buildflags --get CPPFLAGS) $(cd "$raiz" && dpkg-buildflags --get CXXFLAGS)"
banderas_cxx="$(sed -E 's/(^| )-g( |$)/ /g' <<<"$banderas_cxx")"
banderas_enlace="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$raiz" -B "$construccion" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESMIVAR_PRUEBAS=OFF \
  -DCMAKE_CXX_FLAGS="$banderas_cxx" -DCMAKE_EXE_LINKER_FLAGS="$banderas_enlace" >/dev/null
cmake --build "$construccion" --parallel "$(nproc)"
rm -f "$construccion"/tesmivar_*.deb
(cd "$construccion" && cpack -G DEB)
mkdir -p "$raiz/dist"
paquetes=("$construccion"/tesmivar_*.deb)
cp "${paquetes[@]}" "$raiz/dist/"
for p in "${paquetes[@]}"; do
  echo "== lintian dist/${p##*/}"
  lintian --fail-on error,warning --display-info "$raiz/dist/${p##*/}"
  echo "dist/${p##*/}"
done
