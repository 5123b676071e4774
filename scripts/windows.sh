#!/usr/bin/env bash
# Builds Tesmivar for Windows on this Debian machine, with Debian's mingw-w64 cross compiler.
#
#   bash scripts/windows.sh --motor   the engine alone, without Qt: its GoogleTest suite
#                                     (build-windows-motor/tests/pruebas_busqueda.exe) and the
#                                     headless driver, written to dist/tesmivar-bench.exe
#
# Installs what it needs from Debian first. Both programs are linked statically: each is one file
# that runs on Windows, or here under Wine, with no DLL beside it.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$raiz/scripts/instalar-dependencias.sh" --windows

if [ "${1:-}" = "--motor" ]; then
  cmake -S "$raiz" -B "$raiz/build-windows-motor" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake" -DTESMIVAR_SOLO_MOTOR=ON >/dev/null
  cmake --build "$raiz/build-windows-motor" --parallel --target pruebas_busqueda tesmivar-bench
  mkdir -p "$raiz/dist"
  cp "$raiz/build-windows-motor/bench/tesmivar-bench.exe" "$raiz/dist/"
  echo "dist/tesmivar-bench.exe"
  exit 0
fi

echo "uso: bash scripts/windows.sh --motor" >&2
exit 2
