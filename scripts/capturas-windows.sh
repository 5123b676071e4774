#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the README's Windows screenshots at full size, under Wine: builds (or reuses) dist/ with
# scripts/windows.sh, copies tesmivar.exe INTO a temporary folder of sample pages as a person
# would, double-click style (the folder is the working directory), drives it on a virtual display
# with the mouse and the keyboard, replaces, and writes docs/windows-reemplazo.png and
# docs/windows-reporte.png. Then checks what Windows would have on disk: the replaced files changed
# only where the text was, their line ends kept, the replacement in each file's own encoding (the
# Latin-1 page's in Windows-1252), the .exe files untouched, the read-only page too, and, with
# tesmivar-bench.exe on the same folder, the
# subfolders' pages reported with Windows' separator (blog\2024\horario-verano.html). The Wine
# prefix lives in build-windows/wine; Arial there is Liberation Sans, the font with Arial's metrics.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=pantalla-virtual.sh
source "$raiz/scripts/pantalla-virtual.sh"
ancho=1600
alto=1000
captura_fallida="$raiz/build-windows/captura-fallida.png"
# Wine reads one key at a time from the X server; typed any faster, accented letters, which
# xdotool maps onto a spare key for the moment, come out as the wrong letter.
retardo_teclas=150
espera_lista=1
buscado="Panadería Sol"
reemplazo="Panadería Luna"

bash "$raiz/scripts/instalar-dependencias.sh" --pantalla
bash "$raiz/scripts/windows.sh" >/dev/null

export WINEPREFIX="$raiz/build-windows/wine"

empezar
al_terminar() { wineserver -k 2>/dev/null || true; }
# The copy of Tesmivar itself goes in with the pages, as a person would put it there.
muestras="$trabajo/sitio"
sitio_de_muestra "$muestras"
cp "$raiz/dist/tesmivar.exe" "$muestras/"
cp -a "$muestras" "$trabajo/original"

abrir_pantalla

preparar_wine

(cd "$muestras" && exec wine tesmivar.exe) >"$trabajo/tesmivar.log" 2>&1 &
procesos+=($!)
# Wine's first start of a program in a new display takes a while.
esperar_ventana 600
sleep 1

llenar_formulario "$buscado" "$reemplazo"
apartar_raton
sleep 0.5
captura "$raiz/docs/windows-reemplazo.png"

pulsar_buscar
esperar -n 300 grep -q "$reemplazo" "$muestras/blog/2024/horario-verano.html" ||
  fallo "the pass did not replace in the subfolder (see build-windows/captura-fallida.png)"
recorrer_pagina
sleep 1
captura "$raiz/docs/windows-reporte.png"

# What the pass left on disk, as Windows would read it.
export LC_ALL=C
# The pages whose every occurrence has the case searched for, so that sed can tell what they must
# have become.
for pagina in index.html griego.html blog/2024/horario-verano.html; do
  sed "s/$buscado/$reemplazo/g" "$trabajo/original/$pagina" | cmp -s - "$muestras/$pagina" ||
    fallo "$pagina changed beyond the text"
done
# Not all UTF-8: the occurrence written in UTF-8 was found all the same, and its replacement is
# written in Windows-1252, as the rest of the page.
sed "s/$buscado/$(printf 'Panader\xeda Luna')/" "$trabajo/original/latin1.html" | cmp -s - "$muestras/latin1.html" ||
  fallo "latin1.html was not rewritten in Windows-1252, byte for byte"
# Windows marks the read-only page so, and the program leaves such a file alone.
for igual in estilos.css instalar.exe tesmivar.exe aviso-legal.html; do
  cmp -s "$trabajo/original/$igual" "$muestras/$igual" || fallo "$igual was touched"
done

# The window's report comes from the same engine: what it lists, with Windows separators. The
# text given is plain ASCII, so that no code page stands between the shell and the program.
(cd "$muestras" && LC_ALL=C.UTF-8 wine "$raiz/dist/tesmivar-bench.exe" --subcarpetas Luna .) \
  >"$trabajo/bench.txt" 2>"$trabajo/bench.err" || fallo "tesmivar-bench.exe failed: $(cat "$trabajo/bench.err")"
tr -d '\r' <"$trabajo/bench.txt" | cut -f1 | sort >"$trabajo/lista.txt"
printf '%s\n' index.html contacto.html productos.html griego.html latin1.html notas.txt \
  'blog\receta-pan.html' 'blog\2024\horario-verano.html' | sort | cmp -s - "$trabajo/lista.txt" ||
  fallo "the engine under Wine lists: $(tr '\n' ' ' <"$trabajo/lista.txt")"

echo "docs/windows-reemplazo.png and docs/windows-reporte.png written (${ancho}x${alto}); files on disk as expected"
