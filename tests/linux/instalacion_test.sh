#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# What `cmake --install` puts down is what desktops read: the desktop entry and the AppStream
# metainfo pass their validators (the metainfo as part of the installed tree, so that its
# launchable must name the installed desktop entry), and the icon the entry names is there in
# every size of the hicolor theme.
# Usage: instalacion_test.sh BUILD_DIR
set -euo pipefail
construccion=$1
raiz=$(mktemp -d)
trap 'rm -rf "$raiz"' EXIT
DESTDIR="$raiz" cmake --install "$construccion" --prefix /usr >/dev/null
usr="$raiz/usr"
fallos=0
fallar() { echo "FALLO: $*"; fallos=$((fallos + 1)); }

[ -x "$usr/bin/tesmivar" ] || fallar "falta bin/tesmivar"
[ -x "$usr/bin/tesmivar-carpeta" ] || fallar "falta bin/tesmivar-carpeta"

entradas=("$usr"/share/applications/*.desktop)
[ ${#entradas[@]} -eq 1 ] || fallar "se esperaba una entrada de escritorio: ${entradas[*]}"
desktop-file-validate "${entradas[0]}" || fallar "desktop-file-validate rechaza ${entradas[0]##*/}"
grep -qx 'MimeType=inode/directory;' "${entradas[0]}" || fallar "la entrada no se ofrece para carpetas"
grep -qx "Exec=/usr/bin/tesmivar-carpeta %f" "${entradas[0]}" ||
  fallar "Exec no es el lanzador instalado: $(grep '^Exec=' "${entradas[0]}")"

metadatos=("$usr"/share/metainfo/*.metainfo.xml)
[ "${metadatos[0]##*/}" = "$(basename "${entradas[0]}" .desktop).metainfo.xml" ] ||
  fallar "la entrada y el metainfo no llevan el mismo nombre: ${metadatos[*]}"
appstreamcli validate --no-net "${metadatos[0]}" || fallar "appstreamcli validate rechaza ${metadatos[0]##*/}"
appstreamcli validate-tree --no-net "$raiz" || fallar "appstreamcli validate-tree rechaza el árbol instalado"

icono=$(sed -n 's/^Icon=//p' "${entradas[0]}")
for lado in 16 32 48 64 128 256; do
  png="$usr/share/icons/hicolor/${lado}x${lado}/apps/$icono.png"
  file -b "$png" 2>/dev/null | grep -q "^PNG image data, $lado x $lado," ||
    fallar "el icono de $lado px no es un PNG de ${lado}x${lado}: $(file -b "$png")"
done
[ -s "$usr/share/icons/hicolor/scalable/apps/$icono.svg" ] || fallar "falta el icono SVG"

[ "$fallos" -eq 0 ] || exit 1
echo "correcto"
