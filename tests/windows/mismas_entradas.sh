#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# The Windows driver under Wine and the Linux one give the same entries for one folder of test
# files, separators aside: the same files, the same lines, case mattering or not, and the same
# bytes after replacing but for the line ends that Windows writes.
#
#   tests/windows/mismas_entradas.sh LINUX_BENCH WINDOWS_BENCH_EXE
set -euo pipefail
linux=$(realpath "$1") windows=$(realpath "$2")
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$trabajo/wine}

crear() {
  mkdir -p "$1/sub/más hondo" "$1/vacía"
  printf 'Hola mundo\r\nadiós HOLA\nnada\n' >"$1/index.html"
  printf 'ΚΑΛΗΜΈΡΑ κόσμε\nhola ΌΛΑ\n' >"$1/griego.txt"
  printf 'caf\xe9 hola\r\nm\xe1s\n' >"$1/latin1.htm"
  printf 'x\n\n  hola\rHoLa\n' >"$1/sub/pagina.html"
  printf 'ÑANDÚ hola\n' >"$1/sub/más hondo/ñandú.css"
  printf 'hola\n' >"$1/herramienta.exe"
  printf 'hola\n' >"$1/MAYUS.EXE"
}

ordenadas() { tr '\\' '/' | LC_ALL=C sort; }

crear "$trabajo/a"
fallos=0
for opciones in "--subdirs hola" "--subdirs --case-sensitive hola" "--subdirs --extension *.html hola" \
                "--subdirs όλα" "hola"; do
  # Split into words without globbing: "*.html" is the program's, not the caller's folder's.
  read -ra argumentos <<<"$opciones"
  esperado=$("$linux" "${argumentos[@]}" "$trabajo/a" 2>/dev/null | ordenadas)
  obtenido=$(wine "$windows" "${argumentos[@]}" 'Z:'"${trabajo//\//\\}"'\a' 2>/dev/null | tr -d '\r' | ordenadas)
  if [ "$esperado" != "$obtenido" ]; then
    echo "distintas entradas con: $opciones" >&2
    diff <(echo "$esperado") <(echo "$obtenido") >&2 || true
    fallos=1
  fi
done

# Replacing: the same entries, and the same bytes once CR LF is read as LF in the files that are
# text; a Latin-1 file keeps its own line ends on both.
crear "$trabajo/l"
crear "$trabajo/w"
esperado=$("$linux" --subdirs --reemplazo adiós hola "$trabajo/l" 2>/dev/null | ordenadas)
obtenido=$(wine "$windows" --subdirs --reemplazo adiós hola 'Z:'"${trabajo//\//\\}"'\w' 2>/dev/null | tr -d '\r' | ordenadas)
if [ "$esperado" != "$obtenido" ]; then
  echo "distintas entradas al reemplazar" >&2
  diff <(echo "$esperado") <(echo "$obtenido") >&2 || true
  fallos=1
fi
for f in index.html griego.txt sub/pagina.html "sub/más hondo/ñandú.css"; do
  if ! cmp -s "$trabajo/l/$f" <(sed 's/\r$//' "$trabajo/w/$f"); then
    echo "distinto contenido tras reemplazar: $f" >&2
    fallos=1
  fi
  # Every line of a text file ends in CR LF on Windows.
  if LC_ALL=C grep -q $'[^\r]$\\|^$' "$trabajo/w/$f"; then
    echo "sin CR LF en Windows: $f" >&2
    fallos=1
  fi
done
cmp -s "$trabajo/l/latin1.htm" "$trabajo/w/latin1.htm" || { echo "distinto: latin1.htm" >&2; fallos=1; }
[ "$fallos" = 0 ] && echo "mismas entradas en Linux y en Windows (Wine)"
exit "$fallos"
