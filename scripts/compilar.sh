#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is missing and builds Tesmivar (Release, warnings on) into build/.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$raiz/scripts/instalar-dependencias.sh" "$@"
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$raiz/build" --parallel
