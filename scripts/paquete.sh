#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds the Debian package of Tesmivar: installs what is missing (dpkg-shlibdeps, from dpkg-dev,
# computes the package's dependencies and needs `file`), builds in Release into build-paquete/
# (without the tests, which the package does not hold), and writes dist/tesmivar_VERSION_ARCH.deb.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$raiz/scripts/instalar-dependencias.sh" --paquete
construccion="$raiz/build-paquete"
cmake -S "$raiz" -B "$construccion" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESMIVAR_PRUEBAS=OFF >/dev/null
cmake --build "$construccion" --parallel "$(nproc)"
(cd "$construccion" && cpack -G DEB)
mkdir -p "$raiz/dist"
paquetes=("$construccion"/tesmivar_*.deb)
cp "${paquetes[@]}" "$raiz/dist/"
for p in "${paquetes[@]}"; do echo "dist/${p##*/}"; done
