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
buscado="Panadería Sol"
reemplazo="Panadería Luna"

bash "$raiz/scripts/instalar-dependencias.sh" --pantalla
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$raiz/build" --target tesmivar --parallel "$(nproc)"

trabajo=$(mktemp -d)
procesos=()
terminar() {
  for p in "${procesos[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$trabajo"
}
trap terminar EXIT

# Stops with a message; the screen as it was then is left in build/ to look at.
fallo() {
  [ -n "${DISPLAY:-}" ] && import -window root "$raiz/build/captura-fallida.png" 2>/dev/null || true
  echo "capturas.sh: $*" >&2
  exit 1
}

# The sample site: Spanish pages, a subfolder, and a read-only page whose rewrite must fail.
muestras="$trabajo/sitio"
mkdir -p "$muestras/blog/2024"
cat >"$muestras/index.html" <<'FIN'
<!DOCTYPE html>
<html lang="es">
<head><title>Panadería Sol</title></head>
<body>
<h1>Bienvenidos a Panadería Sol</h1>
<p>Pan de masa madre, cocido cada mañana en horno de leña.</p>
<p>Panadería Sol abre de lunes a sábado, de 7:00 a 14:00.</p>
</body>
</html>
FIN
cat >"$muestras/contacto.html" <<'FIN'
<h1>Contacto</h1>
<p>Escríbenos a hola@panaderia.example o visítanos en la calle Mayor, 12.</p>
<p>PANADERÍA SOL · Teléfono 900 000 000</p>
FIN
cat >"$muestras/productos.html" <<'FIN'
<h1>Nuestros panes</h1>
<ul>
  <li>Hogaza de centeno</li>
  <li>Barra rústica</li>
  <li>Roscón de la casa (solo en Panadería Sol)</li>
</ul>
FIN
cat >"$muestras/notas.txt" <<'FIN'
Pedido semanal de harina para Panadería Sol.
Revisar el horno del obrador.
Factura a nombre de panadería sol, S. L.
FIN
cat >"$muestras/estilos.css" <<'FIN'
body { font-family: Georgia, serif; color: #4a3b2a; }
FIN
cat >"$muestras/blog/receta-pan.html" <<'FIN'
<h1>La receta de la casa</h1>
<p>Así preparamos en Panadería Sol nuestra hogaza: harina, agua, sal y tiempo.</p>
FIN
cat >"$muestras/blog/2024/horario-verano.html" <<'FIN'
<p>En agosto, Panadería Sol abre solo por las mañanas.</p>
FIN
cat >"$muestras/aviso-legal.html" <<'FIN'
<p>Este sitio pertenece a Panadería Sol, S. L.</p>
FIN
chmod 0444 "$muestras/aviso-legal.html"

abrir_pantalla

# The generated window icon goes to TMPDIR, here the work folder, so nothing stays behind.
mkdir -m 0700 "$trabajo/xdg"
(cd "$muestras" && exec env -u WAYLAND_DISPLAY TMPDIR="$trabajo" XDG_RUNTIME_DIR="$trabajo/xdg" \
  "$raiz/build/window/tesmivar") >"$trabajo/tesmivar.log" 2>&1 &
procesos+=($!)
esperar xdotool search --onlyvisible --name '^Tesmivar$' || fallo "the window did not show: $(cat "$trabajo/tesmivar.log")"
ventana=$(xdotool search --onlyvisible --name '^Tesmivar$' | head -n 1)
# The window maximizes itself once shown.
esperar sh -c "xdotool getwindowgeometry $ventana | grep -q 'Geometry: ${ancho}x'" || fallo "the window did not maximize"
sleep 0.5

apartar_raton() { xdotool mousemove --sync 0 $((alto - 1)); }

# Entries are drawn 35 pixels tall with a #cccccc border: the top one is "Texto a buscar".
read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
[ "${w:-0}" -gt 0 ] || fallo "no text entry on screen"
clic $((x + w / 2)) $((y + 17))
xdotool type --delay 120 "$buscado"

# The check boxes have a #3e454a border: the left one is "REEMPLAZAR TEXTOS". Once checked it
# turns #3b8ed0, and the replacement entry shows under the search text.
read -r w h x y <<<"$(caja_de_color '#3e454a' 10)"
[ "${w:-0}" -gt 0 ] || fallo "no check box on screen"
clic $((x + 5)) $((y + h / 2))
marcada() { read -r w _ <<<"$(caja_de_color '#3b8ed0' 10)"; [ "${w:-0}" -gt 0 ]; }
esperar marcada || fallo "REEMPLAZAR TEXTOS did not check"
# The focus is on the check box; the replacement entry comes just before it.
xdotool key shift+Tab
xdotool type --delay 120 "$reemplazo"
apartar_raton
sleep 0.5
captura "$raiz/docs/ventana-reemplazo.png"

# "Ámbito de la búsqueda" is the lowest entry: open its list and take the second value.
read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
clic $((x + w / 2)) $((y + h - 18))
sleep 0.5
xdotool key Down Return
sleep 0.3

# BUSCAR is the one wide #007bff area before any report.
read -r w h x y <<<"$(caja_de_color '#007bff' 60)"
[ "${w:-0}" -gt 0 ] || fallo "no BUSCAR button on screen"
clic $((x + w / 2)) $((y + h / 2))
esperar grep -q "$reemplazo" "$muestras/blog/2024/horario-verano.html" ||
  fallo "the pass did not replace in the subfolder (see build/captura-fallida.png)"

# The window has gone down to the report; scroll the page up and back, over the 20-pixel grey
# margin beside the card (over the report the wheel would scroll the report), as a person would
# to look at both.
xdotool mousemove --sync 8 $((alto / 2))
xdotool click --repeat 10 --delay 50 4
sleep 0.3
xdotool click --repeat 20 --delay 50 5
apartar_raton
sleep 0.5
captura "$raiz/docs/ventana-reporte.png"

if grep -q "$reemplazo" "$muestras/aviso-legal.html"; then
  echo "capturas.sh: note: the read-only aviso-legal.html was replaced, so the report shows no red note" >&2
fi
echo "docs/ventana-reemplazo.png and docs/ventana-reporte.png written (${ancho}x${alto})"
