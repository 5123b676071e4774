#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the README's screenshots at full size: installs what is missing, builds the window,
# starts it on a virtual display in a folder of sample pages, drives it with the mouse and the
# keyboard as a person would, and writes docs/ventana-reemplazo.png and docs/ventana-reporte.png.
# The pass really replaces, in sample pages written to a temporary folder removed at the end.
# Widgets are found on the screen by the colours of window/estilo.h, not by fixed positions.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=pantalla-virtual.sh
source "$raiz/scripts/pantalla-virtual.sh"
ancho=1600
alto=1000
captura_fallida="$raiz/build/captura-fallida.png"
buscado="Panadería Sol"
reemplazo="Panadería Luna"

bash "$raiz/scripts/instalar-dependencias.sh" --pantalla
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$raiz/build" --target tesmivar --parallel "$(nproc)"

empezar
muestras="$trabajo/sitio"
sitio_de_muestra "$muestras"

abrir_pantalla

# The generated window icon goes to TMPDIR, here the work folder, so nothing stays behind.
mkdir -m 0700 "$trabajo/xdg"
(cd "$muestras" && exec env -u WAYLAND_DISPLAY TMPDIR="$trabajo" XDG_RUNTIME_DIR="$trabajo/xdg" \
  "$raiz/build/window/tesmivar") >"$trabajo/tesmivar.log" 2>&1 &
procesos+=($!)
esperar_ventana 100
sleep 0.5

llenar_formulario "$buscado" "$reemplazo"
apartar_raton
sleep 0.5
captura "$raiz/docs/ventana-reemplazo.png"

pulsar_buscar
esperar grep -q "$reemplazo" "$muestras/blog/2024/horario-verano.html" ||
  fallo "the pass did not replace in the subfolder (see build/captura-fallida.png)"
recorrer_pagina
sleep 0.5
captura "$raiz/docs/ventana-reporte.png"

if grep -q "$reemplazo" "$muestras/aviso-legal.html"; then
  echo "capturas.sh: note: the read-only aviso-legal.html was replaced, so the report shows no red note" >&2
fi
echo "docs/ventana-reemplazo.png and docs/ventana-reporte.png written (${ancho}x${alto})"
