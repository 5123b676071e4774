#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes, at full size, the screenshots of a long pass and of how files of every encoding are
# treated, on a virtual display, with Tesmivar run as an unprivileged user (so that a file it may
# not read is one):
#   docs/ventana-ilegibles.png     "año" found in a Latin-1 page, a UTF-16 file and a UTF-8 page,
#                                  and the grey lines of the file that could not be read and of
#                                  the folder that could not be opened;
#   docs/ventana-codificacion.png  "año" replaced by Greek: the Latin-1 page is refused, red note;
#   docs/ventana-progreso.png      the progress line while thousands of files and a large one are
#                                  replaced, with the megabytes done.
# Needs root (to run the window as "nobody"). Not part of the test command.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$raiz/scripts/pantalla-virtual.sh"
ancho=1600
alto=1000
captura_fallida="$raiz/build/captura-fallida.png"

bash "$raiz/scripts/instalar-dependencias.sh" --pantalla
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$raiz/build" --target tesmivar --parallel "$(nproc)"

empezar
chmod 0755 "$trabajo"
sitio="$trabajo/sitio"
mkdir -p "$sitio/relleno"
printf '<p>El a\xf1o pasado abrimos la panader\xeda.</p>\r\n' >"$sitio/historia-latin1.html"
printf '\xff\xfeU\0n\0 \0a\0\xf1\0o\0 \0n\0u\0e\0v\0o\0\r\0\n\0' >"$sitio/notas-unicode.txt"
printf '<p>Feliz año, clientes.</p>\n' >"$sitio/portada.html"
for i in $(seq 1 4000); do printf 'hola\n' >"$sitio/relleno/$i.txt"; done
# Large enough that the progress line counts megabytes too.
python3 -c "import sys; sys.stdout.write('una línea de relleno\n' * 28_000_000 + 'hola\n')" >"$sitio/grande.txt"
chown -R nobody "$trabajo"
printf 'año\n' >"$sitio/privado.txt"
chown root "$sitio/privado.txt"
chmod 0600 "$sitio/privado.txt"
mkdir -m 0700 "$sitio/privado"
printf 'año\n' >"$sitio/privado/notas.txt"

abrir_pantalla
mkdir -m 0700 "$trabajo/xdg"
chown nobody "$trabajo/xdg"
(cd "$sitio" && exec runuser -u nobody -- env -u WAYLAND_DISPLAY DISPLAY="$DISPLAY" TMPDIR="$trabajo" \
  XDG_RUNTIME_DIR="$trabajo/xdg" HOME="$trabajo" "$raiz/build/window/tesmivar") >"$trabajo/tesmivar.log" 2>&1 &
procesos+=($!)
esperar_ventana 100
sleep 0.5

# The search text, typed afresh: the entry is the top #cccccc box (or the focused blue one).
texto_buscar() {
  local w h x y
  read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
  clic $((x + w / 2)) $((y + 17))
  xdotool key ctrl+a BackSpace
  escribir "$1"
}

# From the replacement entry, BUSCAR is six stops on: the two check boxes, the file name, the two
# lists.
buscar_con_teclado() { xdotool key Tab Tab Tab Tab Tab Tab Return; }

llenar_formulario "año"
pulsar_buscar
sleep 2
recorrer_pagina
sleep 0.5
captura "$raiz/docs/ventana-ilegibles.png"

texto_buscar "año"
# The box checked, its entry comes after the search text.
read -r w h x y <<<"$(caja_de_color '#3e454a' 10)"
clic $((x + 5)) $((y + h / 2))
esperar casilla_marcada || fallo "REEMPLAZAR TEXTOS did not check"
xdotool key shift+Tab
escribir "Ωμέγα"
# BUSCAR by keyboard: the report's blue rule now shares its colour, and Tab leads there.
buscar_con_teclado
esperar grep -q "Ωμέγα" "$sitio/portada.html" || fallo "portada.html was not replaced"
sleep 1
recorrer_pagina
sleep 0.5
captura "$raiz/docs/ventana-codificacion.png"

texto_buscar "hola"
xdotool key Tab ctrl+a BackSpace
escribir "adiós"
buscar_con_teclado
sleep 1.2
captura "$raiz/docs/ventana-progreso.png"
esperar -n 600 grep -q "adiós" "$sitio/relleno/4000.txt" || fallo "the long pass did not end"
echo "docs/ventana-ilegibles.png, docs/ventana-codificacion.png and docs/ventana-progreso.png written (${ancho}x${alto})"
