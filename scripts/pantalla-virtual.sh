# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# shellcheck shell=bash
# Sourced by the scripts that drive a window on a virtual display (capturas.sh, capturas-progreso.sh,
# capturas-windows.sh, capturas-windows-progreso.sh, probar-paquete.sh). The caller sets `ancho`
# and `alto` (the screen) and `captura_fallida` (where a failure leaves the screen), calls
# `empezar` before starting anything,
# and may define `al_terminar`, its own clean-up, which the exit trap runs once what was started
# has been told to stop. Wine reads keys and opens lists more slowly: `retardo_teclas` (ms per
# key) and `espera_lista` (s) slow the form down.
retardo_teclas=120
espera_lista=0.5

# The scratch folder `trabajo`, the processes to stop (`procesos`, which the caller adds to) and
# the exit trap that stops them and removes the folder, whether the script ends well or not.
empezar() {
  trabajo=$(mktemp -d)
  procesos=()
  trap terminar EXIT
}
terminar() {
  for p in "${procesos[@]}"; do kill "$p" 2>/dev/null || true; done
  if declare -F al_terminar >/dev/null; then al_terminar; fi
  wait 2>/dev/null || true
  # Never into a folder still mounted from this machine.
  rm -rf --one-file-system "$trabajo"
}

# Stops with a message; the screen as it was then is left in `captura_fallida` to look at.
fallo() {
  [ -n "${DISPLAY:-}" ] && import -window root "$captura_fallida" 2>/dev/null || true
  echo "${0##*/}: $*" >&2
  exit 1
}

# Runs the command until it succeeds, ten times a second, for at most `intentos` tenths
# (`esperar -n INTENTOS COMMAND...`; 100 by default).
esperar() {
  local intentos=100 _
  [ "$1" = "-n" ] && { intentos=$2; shift 2; }
  for _ in $(seq "$intentos"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Starts Xvfb on the first free display, told by Xvfb itself once it is ready, exports DISPLAY,
# and starts openbox: a window mapped while the window manager is still starting may never show,
# and without one a window cannot be maximised.
abrir_pantalla() {
  Xvfb -displayfd 3 -screen 0 "${ancho}x${alto}x24" -nolisten tcp 3>"$trabajo/pantalla" 2>"$trabajo/xvfb.log" &
  procesos+=($!)
  esperar test -s "$trabajo/pantalla" || fallo "Xvfb did not start: $(cat "$trabajo/xvfb.log")"
  export DISPLAY=":$(cat "$trabajo/pantalla")"
  openbox --sm-disable >"$trabajo/openbox.log" 2>&1 &
  procesos+=($!)
  esperar sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" || fallo "openbox did not start"
}

# The Wine prefix WINEPREFIX made once (Wine, only once the display is up: a Wine session started
# without one keeps a desktop of its own size, 1024x768, for every program started in it), with
# Arial as Liberation Sans and smoothed text, as Windows has them.
preparar_wine() {
  local fuentes liberation
  export WINEDEBUG=-all WINEARCH=win64
  # Wine takes the command line and file names in the locale's encoding.
  export LANG=C.UTF-8
  # No Mono or Gecko installer dialogs: the program needs neither.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== prefijo de Wine en $WINEPREFIX (solo la primera vez)"
    wineboot -i >"$trabajo/wineboot.log" 2>&1 || fallo "wineboot failed: $(tail -n 20 "$trabajo/wineboot.log")"
    wineserver -w
  fi
  # Arial, as the window asks for it, is Liberation Sans: same metrics, as on Debian.
  fuentes="$WINEPREFIX/drive_c/windows/Fonts"
  liberation=/usr/share/fonts/truetype/liberation2
  ln -sf "$liberation/LiberationSans-Regular.ttf" "$fuentes/arial.ttf"
  ln -sf "$liberation/LiberationSans-Bold.ttf" "$fuentes/arialbd.ttf"
  ln -sf "$liberation/LiberationSans-Italic.ttf" "$fuentes/ariali.ttf"
  ln -sf "$liberation/LiberationSans-BoldItalic.ttf" "$fuentes/arialbi.ttf"
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f >/dev/null 2>&1
  # Smoothed text, as Windows draws it by default (Wine's prefix starts with plain, aliased text).
  wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothing /t REG_SZ /d 2 /f >/dev/null 2>&1
  wine reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 2 /f >/dev/null 2>&1
  wineserver -w
}

captura() { import -window root "$1"; }
# Where the pixels of one colour lie on the screen, as "W H X Y". Only horizontal runs of at least
# `largo` pixels count, so that the edges of letters drawn in a close shade are not taken; the box
# comes out `largo` pixels narrower, about its true centre, and keeps its true top and bottom.
caja_de_color() {
  local foto="$trabajo/buscar-color.png" largo=$2
  captura "$foto"
  convert "$foto" -alpha off -fill black +opaque "$1" -fill white -opaque "$1" \
    -morphology Erode "Rectangle:${largo}x1" -format '%@' info: 2>/dev/null | tr 'x+' '  '
}
clic() { xdotool mousemove --sync "$1" "$2" click 1; }
apartar_raton() { xdotool mousemove --sync 0 $((alto - 1)); }
escribir() { xdotool type --delay "$retardo_teclas" "$1"; }

# Waits for the window called Tesmivar to show and to maximise itself, as it does once shown
# (`esperar_ventana INTENTOS`, in tenths of a second for each of the two).
esperar_ventana() {
  local ventana
  esperar -n "$1" xdotool search --onlyvisible --name '^Tesmivar$' ||
    fallo "the window did not show: $(cat "$trabajo/tesmivar.log")"
  ventana=$(xdotool search --onlyvisible --name '^Tesmivar$' | head -n 1)
  esperar -n "$1" sh -c "xdotool getwindowgeometry $ventana | grep -q 'Geometry: ${ancho}x'" ||
    fallo "the window did not maximize"
}

# Fills the form as a person would, finding the widgets by the colours of window/estilo.h:
#   llenar_formulario TEXTO [REEMPLAZO]
# types TEXTO in "Texto a buscar"; with REEMPLAZO, checks "REEMPLAZAR TEXTOS" and types it in the
# entry that then shows; and takes subdirectories in "Ámbito de la búsqueda".
casilla_marcada() { local w _; read -r w _ <<<"$(caja_de_color '#3b8ed0' 10)"; [ "${w:-0}" -gt 0 ]; }
llenar_formulario() {
  local w h x y
  # Entries are drawn 35 pixels tall with a #cccccc border: the top one is "Texto a buscar".
  read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
  [ "${w:-0}" -gt 0 ] || fallo "no text entry on screen"
  clic $((x + w / 2)) $((y + 17))
  escribir "$1"
  if [ $# -gt 1 ]; then
    # The check boxes have a #3e454a border: the left one is "REEMPLAZAR TEXTOS". Once checked it
    # turns #3b8ed0, and the replacement entry shows under the search text.
    read -r w h x y <<<"$(caja_de_color '#3e454a' 10)"
    [ "${w:-0}" -gt 0 ] || fallo "no check box on screen"
    clic $((x + 5)) $((y + h / 2))
    esperar casilla_marcada || fallo "REEMPLAZAR TEXTOS did not check"
    # The focus is on the check box; the replacement entry comes just before it.
    xdotool key shift+Tab
    escribir "$2"
  fi
  # "Ámbito de la búsqueda" is the lowest entry: open its list and take the second value.
  read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
  clic $((x + w / 2)) $((y + h - 18))
  sleep "$espera_lista"
  xdotool key Down Return
  sleep 0.5
}

# BUSCAR is the one wide #007bff area before any report.
pulsar_buscar() {
  local w h x y
  read -r w h x y <<<"$(caja_de_color '#007bff' 60)"
  [ "${w:-0}" -gt 0 ] || fallo "no BUSCAR button on screen"
  clic $((x + w / 2)) $((y + h / 2))
}

# The window has gone down to the report; scrolls the page up and back, over the 20-pixel grey
# margin beside the card (over the report the wheel would scroll the report), as a person would
# to look at both.
recorrer_pagina() {
  xdotool mousemove --sync 8 $((alto / 2))
  xdotool click --repeat 10 --delay 50 4
  sleep 0.3
  xdotool click --repeat 20 --delay 50 5
  apartar_raton
}

# The sample site of the screenshots, written into the folder given: Spanish pages that hold the
# text in several cases, a Greek one, a Latin-1 page that also holds the text in UTF-8 (an old
# page edited later), subfolders, a program that holds it too (.exe files are never read), and a
# read-only page whose rewrite must fail.
sitio_de_muestra() {
  local sitio=$1
  mkdir -p "$sitio/blog/2024"
  cat >"$sitio/index.html" <<'FIN'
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
  cat >"$sitio/contacto.html" <<'FIN'
<h1>Contacto</h1>
<p>Escríbenos a hola@panaderia.example o visítanos en la calle Mayor, 12.</p>
<p>PANADERÍA SOL · Teléfono 900 000 000</p>
FIN
  cat >"$sitio/productos.html" <<'FIN'
<h1>Nuestros panes</h1>
<ul>
  <li>Hogaza de centeno</li>
  <li>Barra rústica</li>
  <li>Roscón de la casa (solo en Panadería Sol)</li>
</ul>
FIN
  cat >"$sitio/griego.html" <<'FIN'
<html lang="el">
<p>Καλώς ήρθατε στο Panadería Sol, το ισπανικό αρτοποιείο της Αθήνας.</p>
<p>Ψωμί με προζύμι, κάθε πρωί.</p>
</html>
FIN
  printf '<p>Direcci\xf3n: calle Mayor, 12.</p>\n<p>Panader\xc3\xada Sol, desde 1990.</p>\n' >"$sitio/latin1.html"
  cat >"$sitio/notas.txt" <<'FIN'
Pedido semanal de harina para Panadería Sol.
Revisar el horno del obrador.
Factura a nombre de panadería sol, S. L.
FIN
  cat >"$sitio/estilos.css" <<'FIN'
body { font-family: Georgia, serif; color: #4a3b2a; }
FIN
  cat >"$sitio/blog/receta-pan.html" <<'FIN'
<h1>La receta de la casa</h1>
<p>Así preparamos en Panadería Sol nuestra hogaza: harina, agua, sal y tiempo.</p>
FIN
  cat >"$sitio/blog/2024/horario-verano.html" <<'FIN'
<p>En agosto, Panadería Sol abre solo por las mañanas.</p>
FIN
  printf 'MZ\0\0 Panader\xc3\xada Sol \0' >"$sitio/instalar.exe"
  cat >"$sitio/aviso-legal.html" <<'FIN'
<p>Este sitio pertenece a Panadería Sol, S. L.</p>
FIN
  chmod 0444 "$sitio/aviso-legal.html"
}
