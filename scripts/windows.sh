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

paquetes=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest python3 unicode-data wine wine64)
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
