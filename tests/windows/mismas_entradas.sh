#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# The Windows driver under Wine and the Linux one give the same entries for one folder of test
# files, separators aside: the same files, the same lines, case mattering or not, and the same
# bytes after replacing, in every encoding (a Latin-1 page, a UTF-16 file, a script whose LF must
# stay LF). Names are the one difference, as each system compares them: on Windows "SETUP.EXE"
# is an .exe file and is never read, and "index.html" names "Index.html".
#
#   tests/windows/mismas_entradas.sh LINUX_BENCH WINDOWS_BENCH_EXE
set -euo pipefail
linux=$(realpath "$1") windows=$(realpath "$2")
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$trabajo/wine}

crear() {
  mkdir -p "$1/sub/más hondo" "$1/vacía"
  printf 'Hola mundo\r\nadiós HOLA\nnada\n' >"$1/Index.html"
  printf 'ΚΑΛΗΜΈΡΑ κόσμε\nhola ΌΛΑ\n' >"$1/griego.txt"
  printf 'caf\xe9 hola\r\nm\xe1s a\xf1o\n' >"$1/latin1.htm"
  printf '\xff\xfeh\0o\0l\0a\0 \0a\0\xf1\0o\0\r\0\n\0H\0O\0L\0A\0' >"$1/unicode.txt"
  printf '#!/bin/sh\necho hola\n' >"$1/instalar.sh"
  printf 'x\n\n  hola\rHoLa\n' >"$1/sub/pagina.html"
  printf 'ÑANDÚ hola\n' >"$1/sub/más hondo/ñandú.css"
  printf 'hola\n' >"$1/herramienta.exe"
  printf 'hola\n' >"$1/SETUP.EXE"
}

ordenadas() { tr '\\' '/' | LC_ALL=C sort; }
windows_en() { wine "$windows" "$@" 2>/dev/null | tr -d '\r' | ordenadas; }
ruta_windows() { echo 'Z:'"${1//\//\\}"; }

crear "$trabajo/a"
fallos=0
for opciones in "--subcarpetas hola" "--subcarpetas --mayusculas hola" "--subcarpetas --extension *.html hola" \
                "--subcarpetas όλα" "--subcarpetas año" "hola"; do
  # Split into words without globbing: "*.html" is the program's, not the caller's folder's.
  read -ra argumentos <<<"$opciones"
  # Linux reads SETUP.EXE, whose name does not end in ".exe" there; Windows never does.
  esperado=$("$linux" "${argumentos[@]}" "$trabajo/a" 2>/dev/null | grep -v '^SETUP\.EXE	' | ordenadas)
  obtenido=$(windows_en "${argumentos[@]}" "$(ruta_windows "$trabajo/a")")
  if [ "$esperado" != "$obtenido" ]; then
    echo "distintas entradas con: $opciones" >&2
    diff <(echo "$esperado") <(echo "$obtenido") >&2 || true
    fallos=1
  fi
done
# A name typed in lower case finds the page on Windows, as Windows itself would open it.
if [ "$(windows_en --archivo index.html hola "$(ruta_windows "$trabajo/a")" | cut -f1)" != "Index.html" ]; then
  echo "\"index.html\" no encuentra Index.html en Windows" >&2
  fallos=1
fi

# Replacing: the same entries, and the same bytes in every file, line ends included.
crear "$trabajo/l"
crear "$trabajo/w"
esperado=$("$linux" --subcarpetas --reemplazo adiós hola "$trabajo/l" 2>/dev/null | grep -v '^SETUP\.EXE	' | ordenadas)
obtenido=$(windows_en --subcarpetas --reemplazo adiós hola "$(ruta_windows "$trabajo/w")")
if [ "$esperado" != "$obtenido" ]; then
  echo "distintas entradas al reemplazar" >&2
  diff <(echo "$esperado") <(echo "$obtenido") >&2 || true
  fallos=1
fi
for f in Index.html griego.txt latin1.htm unicode.txt instalar.sh sub/pagina.html "sub/más hondo/ñandú.css" herramienta.exe; do
  if ! cmp -s "$trabajo/l/$f" "$trabajo/w/$f"; then
    echo "distinto contenido tras reemplazar: $f" >&2
    fallos=1
  fi
done
# Nothing but the occurrences changed: the script keeps its LF, the Latin-1 page gets its "ó" in
# Windows-1252, the UTF-16 file stays UTF-16; the .exe files are untouched on Windows.
cmp -s "$trabajo/w/instalar.sh" <(printf '#!/bin/sh\necho adiós\n') || { echo "instalar.sh cambió de finales de línea" >&2; fallos=1; }
cmp -s "$trabajo/w/latin1.htm" <(printf 'caf\xe9 adi\xf3s\r\nm\xe1s a\xf1o\n') || { echo "distinto: latin1.htm" >&2; fallos=1; }
cmp -s "$trabajo/w/unicode.txt" \
  <(printf '\xff\xfea\0d\0i\0\xf3\0s\0 \0a\0\xf1\0o\0\r\0\n\0a\0d\0i\0\xf3\0s\0') || { echo "distinto: unicode.txt" >&2; fallos=1; }
cmp -s "$trabajo/w/SETUP.EXE" <(printf 'hola\n') || { echo "SETUP.EXE se reescribió en Windows" >&2; fallos=1; }
[ "$fallos" = 0 ] && echo "mismas entradas en Linux y en Windows (Wine)"
exit "$fallos"
