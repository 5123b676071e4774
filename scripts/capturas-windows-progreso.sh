#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes, at full size and under Wine, the screenshots of names as Windows compares them, of a file
# another program holds, and of a long pass:
#   docs/windows-nombres.png     "index.html" typed as the file name finds the page Index.html;
#   docs/windows-ilegibles.png   every file: SETUP.EXE is not read, and the grey line names the page
#                                that another program (scripts/retener-archivo.c) holds;
#   docs/windows-progreso.png    the progress line while thousands of files and a large one are
#                                replaced, with the megabytes done.
# Then checks the disk: SETUP.EXE and the held page untouched, Index.html replaced.
# Builds (or reuses) dist/ with scripts/windows.sh. Not part of the test command.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=pantalla-virtual.sh
source "$raiz/scripts/pantalla-virtual.sh"
ancho=1600
alto=1000
captura_fallida="$raiz/build-windows/captura-fallida.png"
retardo_teclas=150
espera_lista=1

bash "$raiz/scripts/instalar-dependencias.sh" --pantalla
bash "$raiz/scripts/windows.sh" >/dev/null
export WINEPREFIX="$raiz/build-windows/wine"

empezar
al_terminar() { wineserver -k 2>/dev/null || true; }
sitio="$trabajo/sitio"
mkdir -p "$sitio/relleno"
printf '<p>hola desde la portada</p>\r\n' >"$sitio/Index.html"
printf '<p>otra página, hola</p>\r\n' >"$sitio/otra.html"
printf 'hola, notas\r\n' >"$sitio/notas.txt"
printf 'MZ\x90\0hola\0\0\0' >"$sitio/SETUP.EXE"
printf '<p>hola, en edición</p>\r\n' >"$sitio/en-uso.html"
for i in $(seq 1 3000); do printf 'hola\r\n' >"$sitio/relleno/$i.txt"; done
# Large enough that the progress line counts megabytes too.
python3 -c "import sys; sys.stdout.write('una línea de relleno\r\n' * 9_000_000 + 'hola\r\n')" >"$sitio/grande.txt"
cp "$raiz/dist/tesmivar.exe" "$sitio/"
cp -a "$sitio" "$trabajo/original"
x86_64-w64-mingw32-gcc-posix -municode -O2 -o "$trabajo/retener-archivo.exe" "$raiz/scripts/retener-archivo.c"

abrir_pantalla
preparar_wine

(cd "$sitio" && exec wine "$trabajo/retener-archivo.exe" en-uso.html) >"$trabajo/retener.log" 2>&1 &
procesos+=($!)
esperar -n 300 grep -q retenido "$trabajo/retener.log" || fallo "en-uso.html could not be held"
(cd "$sitio" && exec wine tesmivar.exe) >"$trabajo/tesmivar.log" 2>&1 &
procesos+=($!)
esperar_ventana 600
sleep 1

# Keys one by one, as Wine reads them.
teclas() { xdotool key --delay "$retardo_teclas" "$@"; }

# The search text is the top #cccccc box; from it, the file name is three stops on (the two
# check boxes first), and BUSCAR three more (the two lists).
read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
[ "${w:-0}" -gt 0 ] || fallo "no text entry on screen"
clic $((x + w / 2)) $((y + 17))
escribir "hola"
teclas Tab Tab Tab
escribir "index.html"
teclas Tab Tab Tab Return
sleep 3
apartar_raton
sleep 0.5
captura "$raiz/docs/windows-nombres.png"

# Every file of the folder: the name cleared.
read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
clic $((x + w / 2)) $((y + 17))
teclas Tab Tab Tab ctrl+a BackSpace Tab Tab Tab Return
sleep 3
recorrer_pagina
sleep 1
captura "$raiz/docs/windows-ilegibles.png"

# Replacing in every file, subfolders too: the form goes grey and the progress line counts.
read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
clic $((x + w / 2)) $((y + 17))
read -r w h x y <<<"$(caja_de_color '#3e454a' 10)"
clic $((x + 5)) $((y + h / 2))
esperar casilla_marcada || fallo "REEMPLAZAR TEXTOS did not check"
teclas shift+Tab
escribir "adiós"
read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
clic $((x + w / 2)) $((y + h - 18))
sleep "$espera_lista"
teclas Down Return
sleep 0.5
# BUSCAR by keyboard, the next stop: the report's blue rule now shares its colour.
teclas Tab Return
# The large file's new content is being written once its temporary file shows beside it.
esperar -n 300 sh -c "ls -a '$sitio' | grep -q '^\.tesmivar-'" || fallo "the long pass did not start replacing"
apartar_raton
sleep 0.5
captura "$raiz/docs/windows-progreso.png"
# The pass has ended once no file it may rewrite is left with the text.
esperar -n 1800 sh -c "! grep -rlq hola '$sitio/relleno' '$sitio/grande.txt' '$sitio/Index.html' '$sitio/otra.html' '$sitio/notas.txt'" ||
  fallo "the long pass did not end"

for igual in SETUP.EXE en-uso.html tesmivar.exe; do
  cmp -s "$trabajo/original/$igual" "$sitio/$igual" || fallo "$igual was touched"
done
echo "docs/windows-nombres.png, docs/windows-ilegibles.png and docs/windows-progreso.png written (${ancho}x${alto})"
