#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Takes the README's Windows screenshots at full size, under Wine: builds (or reuses) dist/ with
# scripts/windows.sh, copies tesmivar.exe INTO a temporary folder of sample pages as a person
# would, double-click style (the folder is the working directory), drives it on a virtual display
# with the mouse and the keyboard, replaces, and writes docs/windows-reemplazo.png and
# docs/windows-reporte.png. Then checks what Windows would have on disk: replaced UTF-8 files with
# CR LF line ends, the Latin-1 page changed byte for byte only where the text was, the .exe files
# untouched, and, with tesmivar-bench.exe on the same folder, the subfolder's page reported as
# sub\pagina.html. The Wine prefix lives in build-windows/wine; Arial there is Liberation Sans,
# the font with Arial's metrics.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=pantalla-virtual.sh
source "$raiz/scripts/pantalla-virtual.sh"
ancho=1600
alto=1000
buscado="Panadería Sol"
reemplazo="Panadería Luna"

bash "$raiz/scripts/instalar-dependencias.sh" --pantalla
bash "$raiz/scripts/windows.sh" >/dev/null

export WINEPREFIX="$raiz/build-windows/wine" WINEDEBUG=-all WINEARCH=win64
# Wine takes the command line and file names in the locale's encoding.
export LANG=C.UTF-8
# No Mono or Gecko installer dialogs: the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

trabajo=$(mktemp -d)
procesos=()
terminar() {
  for p in "${procesos[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$trabajo"
}
trap terminar EXIT

fallo() {
  [ -n "${DISPLAY:-}" ] && import -window root "$raiz/build-windows/captura-fallida.png" 2>/dev/null || true
  echo "capturas-windows.sh: $*" >&2
  exit 1
}

# The sample site: Spanish pages, a Greek one, a Latin-1 page that also holds the text in UTF-8
# (an old page edited later), a subfolder, a program and the copy of Tesmivar itself.
muestras="$trabajo/sitio"
mkdir -p "$muestras/sub"
cat >"$muestras/index.html" <<'FIN'
<!DOCTYPE html>
<html lang="es">
<head><title>Panadería Sol</title></head>
<body>
<h1>Bienvenidos a Panadería Sol</h1>
<p>Pan de masa madre, cocido cada mañana en horno de leña.</p>
</body>
</html>
FIN
cat >"$muestras/griego.html" <<'FIN'
<html lang="el">
<p>Καλώς ήρθατε στο Panadería Sol, το ισπανικό αρτοποιείο της Αθήνας.</p>
<p>Ψωμί με προζύμι, κάθε πρωί.</p>
</html>
FIN
printf '<p>Direcci\xf3n: calle Mayor, 12.</p>\n<p>Panader\xc3\xada Sol, desde 1990.</p>\n' >"$muestras/latin1.html"
cat >"$muestras/estilos.css" <<'FIN'
body { font-family: Georgia, serif; }
FIN
cat >"$muestras/sub/pagina.html" <<'FIN'
<h1>Horario</h1>
<p>En agosto, Panadería Sol abre solo por las mañanas.</p>
FIN
# A program that happens to hold the text: .exe files are never read.
printf 'MZ\0\0 Panader\xc3\xada Sol \0' >"$muestras/instalar.exe"
cp "$raiz/dist/tesmivar.exe" "$muestras/"
cp -a "$muestras" "$trabajo/original"

abrir_pantalla

# Wine, here, only once the display is up: a Wine session started without one keeps a desktop
# of its own size (1024x768) for every program started in it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== prefijo de Wine en build-windows/wine (solo la primera vez)"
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

(cd "$muestras" && exec wine tesmivar.exe) >"$trabajo/tesmivar.log" 2>&1 &
procesos+=($!)
# Wine's first start of a program in a new display takes a while.
esperar -n 600 xdotool search --onlyvisible --name '^Tesmivar$' ||
  fallo "the window did not show: $(cat "$trabajo/tesmivar.log")"
ventana=$(xdotool search --onlyvisible --name '^Tesmivar$' | head -n 1)
esperar -n 300 sh -c "xdotool getwindowgeometry $ventana | grep -q 'Geometry: ${ancho}x'" ||
  fallo "the window did not maximize"
sleep 1

apartar_raton() { xdotool mousemove --sync 0 $((alto - 1)); }
# Wine reads one key at a time from the X server; typed any faster, accented letters, which
# xdotool maps onto a spare key for the moment, come out as the wrong letter.
escribir() { xdotool type --delay 150 "$1"; }

read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
[ "${w:-0}" -gt 0 ] || fallo "no text entry on screen"
clic $((x + w / 2)) $((y + 17))
escribir "$buscado"

read -r w h x y <<<"$(caja_de_color '#3e454a' 10)"
[ "${w:-0}" -gt 0 ] || fallo "no check box on screen"
clic $((x + 5)) $((y + h / 2))
marcada() { read -r w _ <<<"$(caja_de_color '#3b8ed0' 10)"; [ "${w:-0}" -gt 0 ]; }
esperar marcada || fallo "REEMPLAZAR TEXTOS did not check"
xdotool key shift+Tab
escribir "$reemplazo"

# "Ámbito de la búsqueda" is the lowest entry: open its list and take subdirectories.
read -r w h x y <<<"$(caja_de_color '#cccccc' 60)"
clic $((x + w / 2)) $((y + h - 18))
sleep 1
xdotool key Down Return
sleep 0.5
apartar_raton
sleep 0.5
captura "$raiz/docs/windows-reemplazo.png"

read -r w h x y <<<"$(caja_de_color '#007bff' 60)"
[ "${w:-0}" -gt 0 ] || fallo "no BUSCAR button on screen"
clic $((x + w / 2)) $((y + h / 2))
esperar -n 300 grep -q "$reemplazo" "$muestras/sub/pagina.html" ||
  fallo "the pass did not replace in the subfolder (see build-windows/captura-fallida.png)"

xdotool mousemove --sync 8 $((alto / 2))
xdotool click --repeat 10 --delay 50 4
sleep 0.3
xdotool click --repeat 20 --delay 50 5
apartar_raton
sleep 1
captura "$raiz/docs/windows-reporte.png"

# What the pass left on disk, as Windows would read it.
export LC_ALL=C
for pagina in index.html griego.html sub/pagina.html; do
  grep -q "$reemplazo" "$muestras/$pagina" || fallo "$pagina was not replaced"
  ! grep -q "$buscado" "$muestras/$pagina" || fallo "$pagina still holds the text"
  ! grep -qv $'\r$' "$muestras/$pagina" || fallo "$pagina has a line without CR LF"
  [ "$(tr -d '\r' <"$muestras/$pagina")" = "$(sed "s/$buscado/$reemplazo/g" "$trabajo/original/$pagina")" ] ||
    fallo "$pagina changed beyond the text and its line ends"
done
# Not UTF-8: rewritten byte for byte, only the occurrence changes, its LF line ends stay.
sed "s/$buscado/$reemplazo/" "$trabajo/original/latin1.html" | cmp -s - "$muestras/latin1.html" ||
  fallo "latin1.html was not rewritten byte for byte"
for igual in estilos.css instalar.exe tesmivar.exe; do
  cmp -s "$trabajo/original/$igual" "$muestras/$igual" || fallo "$igual was touched"
done

# The window's report comes from the same engine: what it lists, with Windows separators. The
# text given is plain ASCII, so that no code page stands between the shell and the program.
(cd "$muestras" && LC_ALL=C.UTF-8 wine "$raiz/dist/tesmivar-bench.exe" --subdirs Luna .) \
  >"$trabajo/bench.txt" 2>"$trabajo/bench.err" || fallo "tesmivar-bench.exe failed: $(cat "$trabajo/bench.err")"
tr -d '\r' <"$trabajo/bench.txt" | cut -f1 | sort >"$trabajo/lista.txt"
printf '%s\n' griego.html index.html latin1.html 'sub\pagina.html' | sort | cmp -s - "$trabajo/lista.txt" ||
  fallo "the engine under Wine lists: $(tr '\n' ' ' <"$trabajo/lista.txt")"

echo "docs/windows-reemplazo.png and docs/windows-reporte.png written (${ancho}x${alto}); files on disk as expected"
