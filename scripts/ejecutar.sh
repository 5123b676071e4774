#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is missing, builds, and starts Tesmivar in the folder given (default: here).
# Tesmivar itself reads no command line: it works on the folder it is started in.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
carpeta="${1:-$PWD}"
bash "$raiz/scripts/compilar.sh"
cd "$carpeta"
exec "$raiz/build/window/tesmivar"
