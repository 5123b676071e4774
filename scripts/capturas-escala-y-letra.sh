#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes, at full size, the screenshots of the window where the system asks more of it, each on a
# virtual display of its own, in a folder of sample pages:
#   docs/ventana-200.png           at 200 % on a 1920 × 1080 screen, maximised, after a search: the
#                                  window fits, the page and the report each with its scroll bar;
#   docs/ventana-letra-grande.png  a 20-point system font: the entries and the lists grown with it,
#                                  "Ñandú y jaguar" whole, accents and descenders;
#   docs/ventana-lista-abierta.png the list of extensions open on "*.html", filled blue;
#   docs/ventana-firma-foco.png    the credits line with the keyboard, outlined.
# With --windows, the same four of the Windows program under Wine (docs/windows-*.png), in the
# prefix of capturas-windows.sh: 200 % is the prefix's DPI and the font its message font, as
# Windows keeps them, both put back at the end. On Linux, 200 % is Qt's QT_SCALE_FACTOR and the
# font qt6ct's, as a desktop without GNOME or KDE gives Qt its font.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=pantalla-virtual.sh
source "$raiz/scripts/pantalla-virtual.sh"
en_windows=false
[ "${1:-}" = "--windows" ] && en_windows=true

bash "$raiz/scripts/instalar-dependencias.sh" --pantalla
if $en_windows; then
  prefijo=windows
  captura_fallida="$raiz/build-windows/captura-fallida.png"
  bash "$raiz/scripts/windows.sh" >/dev/null
  export WINEPREFIX="$raiz/build-windows/wine"
  # As in capturas-windows.sh: Wine takes accented letters one at a time.
  retardo_teclas=150
  espera_lista=1
else
  prefijo=ventana
  captura_fallida="$raiz/build/captura-fallida.png"
  cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$raiz/build" --target tesmivar --parallel "$(nproc)"
fi

empezar
muestras="$trabajo/sitio"
sitio_de_muestra "$muestras"
mkdir -m 0700 "$trabajo/xdg"
# qt6ct's font: 20 points, where the system's is 9 or 10.
mkdir -p "$trabajo/config/qt6ct"
cat >"$trabajo/config/qt6ct/qt6ct.conf" <<'FIN'
[Fonts]
fixed="DejaVu Sans Mono,20,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
general="DejaVu Sans,20,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
FIN

# The prefix's DPI and message font, as the Display settings write them: `ajustar_wine DPI
# [PUNTOS]`, the font Tahoma at PUNTOS points, or Wine's own without.
ajustar_wine() {
  local clave='HKCU\Control Panel\Desktop' alto fuente
  wine reg add "$clave" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  if [ $# -gt 1 ]; then
    # A LOGFONTW: the height in pixels at 96 DPI, negative (the size of the letters, not of the
    # line), weight 400, the default character set, the face's name in UTF-16 padded to 32.
    alto=$(((${2} * 96 + 36) / 72))
    fuente=$(python3 -c "import struct,sys; n=int(sys.argv[1]); f='Tahoma'.encode('utf-16-le').ljust(64, b'\0'); \
print((struct.pack('<5l8B', -n, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0) + f).hex())" "$alto")
    wine reg add "$clave\\WindowMetrics" /v MessageFont /t REG_BINARY /d "$fuente" /f >/dev/null 2>&1
  else
    wine reg delete "$clave\\WindowMetrics" /v MessageFont /f >/dev/null 2>&1 || true
  fi
  wineserver -w
}
al_terminar() {
  if $en_windows; then
    wineserver -k 2>/dev/null || true
    [ -f "$WINEPREFIX/system.reg" ] && ajustar_wine 96
  fi
}

# One display of `ancho` × `alto` with the window on it, maximised: `sesion ESCALA|letra|normal`.
sesion() {
  local antes=${#procesos[@]}
  abrir_pantalla
  if $en_windows; then
    [ -n "${wine_listo:-}" ] || { preparar_wine; wine_listo=1; }
    case $1 in
      200) ajustar_wine 192 ;;
      letra) ajustar_wine 96 20 ;;
      *) ajustar_wine 96 ;;
    esac
    cp "$raiz/dist/tesmivar.exe" "$muestras/"
    (cd "$muestras" && exec wine tesmivar.exe) >"$trabajo/tesmivar.log" 2>&1 &
  else
    local entorno=()
    case $1 in
      200) entorno=(QT_SCALE_FACTOR=2) ;;
      letra) entorno=(QT_QPA_PLATFORMTHEME=qt6ct XDG_CONFIG_HOME="$trabajo/config") ;;
    esac
    (cd "$muestras" && exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORMTHEME TMPDIR="$trabajo" \
      XDG_RUNTIME_DIR="$trabajo/xdg" "${entorno[@]}" "$raiz/build/window/tesmivar") >"$trabajo/tesmivar.log" 2>&1 &
  fi
  procesos+=($!)
  esperar_ventana 600
  sleep 1
  primeros_procesos=$antes
}
# Ends what `sesion` started: the window, the window manager and the display.
cerrar_sesion() {
  local p
  for p in "${procesos[@]:$primeros_procesos}"; do kill "$p" 2>/dev/null || true; done
  if $en_windows; then wineserver -k 2>/dev/null || true; fi
  for p in "${procesos[@]:$primeros_procesos}"; do wait "$p" 2>/dev/null || true; done
  procesos=("${procesos[@]:0:$primeros_procesos}")
  unset DISPLAY
}
hay_color() { local w _; read -r w _ <<<"$(caja_de_color "$1" 2)"; [ "${w:-0}" -gt 0 ]; }
# The search field, the top #cccccc box; its caret goes to the end of what it holds.
al_campo_de_busqueda() {
  local w h x y
  read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
  [ "${w:-0}" -gt 0 ] || fallo "no text entry on screen"
  clic $((x + w / 2)) $((y + 17))
}

# 200 %: 1920 × 1080 is 960 × 540 to the window. After the search the page has gone down to the
# report, which holds more than it shows.
ancho=1920
alto=1080
sesion 200
llenar_formulario "Panadería Sol"
pulsar_buscar
# The line numbers are green.
esperar -n 300 hay_color '#28a745' || fallo "no report after the search"
apartar_raton
sleep 1
captura "$raiz/docs/$prefijo-200.png"
cerrar_sesion

ancho=1600
alto=1000
sesion letra
al_campo_de_busqueda
# xdotool types a capital with an accent as its small letter; Shift with the letter's key does not.
# One accented letter after it: under Wine, a second one typed through xdotool's spare key comes
# out as the first.
xdotool key shift+ntilde
llenar_formulario "andú y jaguar"
apartar_raton
sleep 0.5
captura "$raiz/docs/$prefijo-letra-grande.png"
cerrar_sesion

# The extensions are four stops after the search field (the two check boxes, the file name); Down
# twice gives "*.html", and F4 opens the list on it.
sesion normal
al_campo_de_busqueda
apartar_raton
xdotool key --delay 200 Tab Tab Tab Tab Down Down
sleep 0.5
xdotool key F4
sleep "$espera_lista"
sleep 0.5
captura "$raiz/docs/$prefijo-lista-abierta.png"
cerrar_sesion

# The credits line is the seventh stop after the search field, past the two lists and BUSCAR.
sesion normal
al_campo_de_busqueda
apartar_raton
xdotool key --delay 200 Tab Tab Tab Tab Tab Tab Tab
sleep 0.5
captura "$raiz/docs/$prefijo-firma-foco.png"
cerrar_sesion

if command -v optipng >/dev/null; then
  optipng -quiet -o2 "$raiz"/docs/"$prefijo"-{200,letra-grande,lista-abierta,firma-foco}.png
fi
echo "docs/$prefijo-200.png, -letra-grande.png, -lista-abierta.png and -firma-foco.png written"
