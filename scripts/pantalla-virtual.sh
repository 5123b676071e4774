# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Sourced by the scripts that drive a window on a virtual display (capturas.sh,
# capturas-windows.sh, probar-paquete.sh). The caller sets `trabajo` (a scratch folder), `ancho`,
# `alto` and the array `procesos` (what its exit trap kills), and defines `fallo MESSAGE`.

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
