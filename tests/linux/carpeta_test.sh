#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# The desktop entry opens Tesmivar in the folder it is given, whatever the folder's name.
# Installs the build into a temporary prefix, puts in place of the installed program a stand-in
# that writes down the folder it was started in, and starts it the way a file manager does: the
# desktop entry's Exec line with %f replaced by the folder, as one argument, without a shell.
# Usage: carpeta_test.sh BUILD_DIR
set -euo pipefail
construccion=$1
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
prefijo="$trabajo/prefijo"
cmake --install "$construccion" --prefix "$prefijo" >/dev/null

entradas=("$prefijo"/share/applications/*.desktop)
[ ${#entradas[@]} -eq 1 ] || { echo "FALLO: se esperaba una entrada de escritorio: ${entradas[*]}"; exit 1; }
linea_exec=$(sed -n 's/^Exec=//p' "${entradas[0]}")
read -ra exec_partes <<<"$linea_exec"
[ "${exec_partes[-1]}" = "%f" ] || { echo "FALLO: Exec no termina en %f: $linea_exec"; exit 1; }

salida="$trabajo/carpeta-de-inicio"
cat >"$prefijo/bin/tesmivar" <<FIN
#!/bin/sh
pwd -P >'$salida'
FIN
chmod +x "$prefijo/bin/tesmivar"

# Runs the Exec line on the arguments given instead of %f (none: the menu, which passes no file),
# from the folder "$trabajo/aqui" with HOME at "$trabajo/casa".
abrir() {
  rm -f "$salida"
  (cd "$trabajo/aqui" && HOME="$trabajo/casa" CDPATH="$trabajo" "${exec_partes[@]:0:${#exec_partes[@]}-1}" "$@")
}
mkdir -p "$trabajo/aqui" "$trabajo/casa"
fallos=0
fallar() { echo "FALLO [$1]: $2"; fallos=$((fallos + 1)); }

# name: the folder as the file manager passes it (relative to "aqui" unless absolute);
# where it is, relative to $trabajo.
casos=(
  'espacios y guion|-n carpeta con espacios|aqui/-n carpeta con espacios'
  'ruta absoluta con guion|@/-e x|-e x'
  'un guion solo|-|aqui/-'
  'dos guiones|--|aqui/--'
  'comillas|it'"'"'s "así"|aqui/it'"'"'s "así"'
  'sustitucion y comodin|$(touch hecho) *|aqui/$(touch hecho) *'
  'nombre tambien en CDPATH|aqui|aqui/aqui'
)
for caso in "${casos[@]}"; do
  IFS='|' read -r nombre argumento ubicacion <<<"$caso"
  argumento=${argumento/#@/$trabajo}
  mkdir -p -- "$trabajo/$ubicacion"
  abrir "$argumento" || { fallar "$nombre" "salió con $?"; continue; }
  esperada=$(cd -- "$trabajo/$ubicacion" && pwd -P)
  [ -f "$salida" ] && [ "$(cat "$salida")" = "$esperada" ] ||
    fallar "$nombre" "empezó en «$(cat "$salida" 2>/dev/null)», no en «$esperada»"
done
[ ! -e "$trabajo/aqui/hecho" ] || fallar "sustitucion y comodin" "el nombre se ejecutó"

# The menu gives no folder: the chooser asks for one, and a cancel starts nothing; without any
# chooser, a message and nothing started. Stand-in choosers on PATH, first of all.
selectores="$trabajo/selectores"
mkdir -p "$selectores" "$trabajo/elegida"
con_selector() { PATH="$selectores:/usr/bin:/bin" abrir "$@"; }
printf '#!/bin/sh\necho "%s"\n' "$trabajo/elegida" >"$selectores/zenity"
chmod +x "$selectores/zenity"
con_selector || fallar "sin carpeta, elegida" "salió con $?"
[ "$(cat "$salida" 2>/dev/null)" = "$(cd "$trabajo/elegida" && pwd -P)" ] || fallar "sin carpeta, elegida" "no empezó en la elegida"
printf '#!/bin/sh\nexit 1\n' >"$selectores/zenity"
con_selector || fallar "sin carpeta, cancelada" "salió con $?"
[ ! -e "$salida" ] || fallar "sin carpeta, cancelada" "arrancó el programa"
rm "$selectores/zenity"
printf '#!/bin/sh\necho "%s"\n' "$trabajo/elegida" >"$selectores/kdialog"
chmod +x "$selectores/kdialog"
con_selector || fallar "sin carpeta, kdialog" "salió con $?"
[ "$(cat "$salida" 2>/dev/null)" = "$(cd "$trabajo/elegida" && pwd -P)" ] || fallar "sin carpeta, kdialog" "no empezó en la elegida"
rm "$selectores/kdialog"
if command -v zenity >/dev/null 2>&1 || command -v kdialog >/dev/null 2>&1; then
  echo "(sin selector: no se prueba, este sistema tiene uno en /usr/bin)"
elif con_selector 2>"$trabajo/error"; then
  fallar "sin selector" "terminó bien"
else
  [ ! -e "$salida" ] || fallar "sin selector" "arrancó el programa"
  grep -qF "selector" "$trabajo/error" || fallar "sin selector" "no lo dijo: $(cat "$trabajo/error")"
fi

# A folder that is not there, or a file: a message naming it, a failure status, no program.
touch "$trabajo/aqui/un archivo"
for falta in "no existe" "un archivo"; do
  if abrir "$falta" 2>"$trabajo/error"; then
    fallar "$falta" "terminó bien"
  fi
  [ ! -e "$salida" ] || fallar "$falta" "arrancó el programa"
  grep -qF "«$falta»" "$trabajo/error" || fallar "$falta" "el mensaje no nombra la carpeta: $(cat "$trabajo/error")"
done

[ "$fallos" -eq 0 ] || exit 1
echo "correcto"
