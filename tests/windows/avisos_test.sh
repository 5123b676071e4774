#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# The Windows zip's notices come from what the Qt build compiled: a component counts when any of
# its files (an included header too) went into an object, and one that did not is left out; a
# bundled library of the build without a notice fails the check.
#
#   tests/windows/avisos_test.sh SCRIPTS_DIR
set -euo pipefail
avisos="$1/avisos_terceros.py"
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
fallo() { echo "FALLO: $*" >&2; exit 1; }

mkdir -p "$t/qt/src/3rdparty/uno" "$t/qt/src/3rdparty/dos" "$t/qt/src/gui/pintura" "$t/lib"
# Line breaks inside a string, as in Qt's own files.
cat >"$t/qt/src/3rdparty/uno/qt_attribution.json" <<'JSON'
{ "Id": "uno", "Name": "Uno", "Version": "1.0", "LicenseId": "MIT", "LicenseFile": "LICENSE",
  "Copyright": "Copyright (c) 2001 Alguien
Copyright (c) 2002 Otro" }
JSON
echo "texto de la licencia de uno" >"$t/qt/src/3rdparty/uno/LICENSE"
cat >"$t/qt/src/3rdparty/dos/qt_attribution.json" <<'JSON'
{ "Id": "dos", "Name": "Dos", "LicenseId": "BSD-3-Clause", "LicenseFile": "LICENSE" }
JSON
echo "licencia de dos" >"$t/qt/src/3rdparty/dos/LICENSE"
cat >"$t/qt/src/gui/pintura/qt_attribution.json" <<'JSON'
[ { "Id": "rasterizador", "Name": "R", "Files": "raster.c", "LicenseFile": "R.txt" },
  { "Id": "escalado", "Name": "E", "Files": "escala.h", "LicenseFile": "E.txt" } ]
JSON
echo "licencia R" >"$t/qt/src/gui/pintura/R.txt"
echo "licencia E" >"$t/qt/src/gui/pintura/E.txt"
# uno compiled; dos not; of the gui folder only a header of "escalado", included by another file.
printf '%s\n' src/3rdparty/uno/a.c src/gui/pintura/otro.cpp src/gui/pintura/escala.h >"$t/compiladas.txt"

python3 "$avisos" escribir "$t/qt" "$t/compiladas.txt" "$t/lic" >/dev/null
[ -f "$t/lic/uno.txt" ] || fallo "falta el aviso de un componente compilado"
[ -f "$t/lic/escalado.txt" ] || fallo "falta el aviso de un componente incluido como cabecera"
[ ! -e "$t/lic/dos.txt" ] || fallo "aviso de un componente que no se compiló"
[ ! -e "$t/lic/rasterizador.txt" ] || fallo "aviso de un archivo que no se compiló"
grep -q "Copyright (c) 2002 Otro" "$t/lic/uno.txt" || fallo "el aviso no lleva el copyright"
grep -q "texto de la licencia de uno" "$t/lic/uno.txt" || fallo "el aviso no lleva la licencia"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$t/lic/gcc-runtime.txt" || fallo "falta la excepción de GCC"
grep -q "winpthreads" "$t/lic/mingw-w64-runtime.txt" || fallo "falta el aviso de winpthreads"

touch "$t/lib/libQt6BundledUno.a" "$t/lib/libQt6Core.a"
python3 "$avisos" comprobar "$t/lib" "$t/lic" || fallo "la comprobación falla con todos los avisos"
touch "$t/lib/libQt6BundledDos.a"
if python3 "$avisos" comprobar "$t/lib" "$t/lic" 2>"$t/error"; then
  fallo "la comprobación pasa sin el aviso de una biblioteca"
fi
grep -q "libQt6BundledDos.a" "$t/error" || fallo "la comprobación no nombra la biblioteca"
echo "avisos: bien"
