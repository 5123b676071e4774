#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# The end of a pass as a screen reader hears it on Linux. The window's own tests run offscreen,
# where Qt tells no screen reader anything; here the built program runs on a virtual display with
# a session bus and the accessibility bus, and anuncio_atspi.py listens as Orca does, types the
# search text and presses BUSCAR. With --orca, Orca itself listens too, and what it says is
# checked in its log.
# Usage: anuncio_test.sh BUILD_DIR [--orca]
# Without Xvfb, openbox, xdotool, D-Bus, AT-SPI or pyatspi (bash scripts/instalar-dependencias.sh
# --pantalla; Orca with --lector), it is skipped (exit 77).
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
construccion=$(cd "$1" && pwd)
con_orca=false
[ "${2:-}" = "--orca" ] && con_orca=true

faltan=()
for herramienta in Xvfb openbox xdotool xprop dbus-daemon /usr/libexec/at-spi-bus-launcher; do
  command -v "$herramienta" >/dev/null || faltan+=("$herramienta")
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || faltan+=(pyatspi)
if $con_orca; then command -v orca >/dev/null || faltan+=(orca); fi
if [ ${#faltan[@]} -gt 0 ]; then
  echo "anuncio_test.sh: se omite, faltan: ${faltan[*]}"
  exit 77
fi

# shellcheck source=../../scripts/pantalla-virtual.sh
source "$raiz/scripts/pantalla-virtual.sh"
ancho=1280
alto=900
captura_fallida="$construccion/anuncio-fallido.png"
registro="$construccion/anuncio-eventos.txt"
empezar

# Three files hold the text, one does not.
carpeta="$trabajo/sitio"
mkdir "$carpeta"
for nombre in a b c; do echo "hola, $nombre" >"$carpeta/$nombre.txt"; done
echo "adiós" >"$carpeta/otro.txt"
resumen="Búsqueda terminada: 3 archivos con el texto."

abrir_pantalla
# A session bus of its own, told by the bus once it listens, and on it the accessibility bus;
# the registry daemon is started on that bus by the first program that asks for it.
dbus-daemon --session --nofork --print-address=3 3>"$trabajo/bus" 2>"$trabajo/dbus.log" &
procesos+=($!)
esperar test -s "$trabajo/bus" || fallo "dbus-daemon did not start: $(cat "$trabajo/dbus.log")"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$trabajo/bus")
export DBUS_SESSION_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$trabajo/at-spi.log" 2>&1 &
procesos+=($!)
mkdir -m 0700 "$trabajo/xdg"
export XDG_RUNTIME_DIR="$trabajo/xdg" TMPDIR="$trabajo"

esperar_lector=()
if $con_orca; then
  mkdir "$trabajo/orca"
  orca -u "$trabajo/orca" --debug-file="$construccion/anuncio-orca.txt" >"$trabajo/orca.log" 2>&1 &
  pid_orca=$!
  procesos+=("$pid_orca")
  esperar_lector=(--esperar-lector)
fi

estado=0
/usr/bin/python3 "$raiz/tests/linux/anuncio_atspi.py" "$construccion/window/tesmivar" "$carpeta" hola \
  "$resumen" "$registro" "${esperar_lector[@]}" || estado=$?
echo "== eventos desde Intro ($registro)"
cat "$registro" 2>/dev/null || true
[ "$estado" -eq 0 ] || exit "$estado"

if $con_orca; then
  # Orca writes the rest of its log when it ends; what it says is each "SPEECH OUTPUT" line.
  kill -INT "$pid_orca"
  wait "$pid_orca" || true
  echo "== lo que dijo Orca desde Intro"
  sed -n "/SPEECH OUTPUT: 'return '/,\$p" "$construccion/anuncio-orca.txt" | grep -o "SPEECH OUTPUT: .*" | tee "$trabajo/dicho"
  veces=$(grep -cF "$resumen" "$trabajo/dicho" || true)
  [ "$veces" -eq 2 ] || { echo "FALLO: Orca dijo «$resumen» $veces veces, no una por pasada"; exit 1; }
fi
echo "anuncio_test.sh: el final de la pasada se oye"
