#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# No #include of the engine runs from a lower layer to a higher one:
#   search/texto  <  search/lectura  <  search/pasada, search/escritura (side by side)
#   the engine (search/)  <  the window (window/, report/)
# The files at the top of search/ sit between the two: any engine file may include them, and they
# may include any engine header, but no window header. A quoted include names the header beside
# the including file, else at the top of search/, else of window/ or report/, as the builds'
# include paths find it. An include line that carries a comment saying why may cross.
# Before the sources, a small tree that breaks each rule once is checked, so that a pass here
# shows the check looks.
# Usage: capas_test.sh SOURCE_DIR
set -euo pipefail
fuentes=$1

# The layer of a file or header, by its path under the root: 1 to 3 inside the engine, 4 the top
# of search/, 5 the window.
capa() {
  case $1 in
    search/texto/*) echo 1 ;;
    search/lectura/*) echo 2 ;;
    search/pasada/* | search/escritura/*) echo 3 ;;
    search/*/*) echo 0 ;; # a folder of the engine no rule names yet
    search/*) echo 4 ;;
    window/* | report/*) echo 5 ;;
    *) echo 0 ;;
  esac
}

# Prints each include of an engine file under ROOT that goes up a layer, as FILE:LINE and what it
# includes.
subidas() {
  local raiz=$1 archivo numero linea nombre candidato incluido desde hasta
  (cd "$raiz" && find search -name '*.h' -o -name '*.cpp' | sort) | while read -r archivo; do
    desde=$(capa "$archivo")
    { grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$raiz/$archivo" || true; } | while IFS= read -r linea; do
      numero=${linea%%:*}
      linea=${linea#*:}
      # After the closing quote, a comment says why the include may cross.
      [[ ${linea#*\"*\"} =~ (//|/\*) ]] && continue
      nombre=${linea#*\"}
      nombre=${nombre%%\"*}
      incluido=
      for candidato in "$(dirname "$archivo")/$nombre" "search/$nombre" "window/$nombre" "report/$nombre"; do
        if [ -f "$raiz/$candidato" ]; then
          incluido=$(realpath -m --relative-to="$raiz" "$raiz/$candidato")
          break
        fi
      done
      # A header the sources do not hold (one the build makes) has no layer.
      [ -n "$incluido" ] || continue
      hasta=$(capa "$incluido")
      if [ "$hasta" -eq 5 ] || { [ "$desde" -ne 0 ] && [ "$hasta" -ne 4 ] && [ "$hasta" -gt "$desde" ]; }; then
        echo "$archivo:$numero: $incluido"
      fi
    done
  done
}

trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
prueba=$trabajo/arbol
mkdir -p "$prueba"/{search/texto,search/lectura,search/pasada,search/escritura,window,report}
escribir() { printf '%s\n' "${@:2}" >"$prueba/$1"; }
escribir window/ventana.h '#pragma once'
escribir report/reporte.h '#pragma once'
escribir search/arriba.h '#include "ventana.h"'
escribir search/arriba.cpp '#include "arriba.h"' '#include "pasada/p.h"' '#include "ventana.h" // built into the window'
escribir search/texto/t.h '#include "arriba.h"'
escribir search/texto/t.cpp '#include "t.h"' '#include "lectura/l.h"' '#include "../lectura/l.h"' \
  '#  include "lectura/l.h"  /* only its constants */'
escribir search/lectura/l.h '#include "texto/t.h"' '#include "pasada/p.h"' '#include "escritura/e.h"'
escribir search/pasada/p.h '#include "escritura/e.h"' '#include "lectura/l.h"' '#include "generado.h"'
escribir search/escritura/e.h '#include "pasada/p.h"' '#include "reporte.h"'
esperadas="search/arriba.h:1: window/ventana.h
search/escritura/e.h:2: report/reporte.h
search/lectura/l.h:2: search/pasada/p.h
search/lectura/l.h:3: search/escritura/e.h
search/texto/t.cpp:2: search/lectura/l.h
search/texto/t.cpp:3: search/lectura/l.h"
halladas=$(subidas "$prueba")
if [ "$halladas" != "$esperadas" ]; then
  echo "FALLO: en el árbol de prueba se esperaban estas subidas:"
  echo "$esperadas"
  echo "y se hallaron:"
  echo "$halladas"
  exit 1
fi

halladas=$(subidas "$fuentes")
if [ -n "$halladas" ]; then
  echo "FALLO: estos #include suben de capa sin un comentario que diga por qué:"
  echo "$halladas"
  exit 1
fi
