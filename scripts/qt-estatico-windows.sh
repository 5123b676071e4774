#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds, once per machine, a static Qt for 64-bit Windows from Debian's own qt6-base sources,
# with only what the window needs: Core, Gui, Widgets, the Windows platform plugin and the ICO
# image plugin (PNG is built into Gui). The moc, rcc and uic that run during the build are the
# host's, from qt6-base-dev-tools, which must be the same Qt version.
#
# The result is kept outside the checkout, in
#   ${XDG_CACHE_HOME:-~/.cache}/tesmivar/qt-VERSION-mingw-static-HASH
# where HASH is taken from the Debian source version, the compiler's version and the configure
# flags below, so a change of any builds a new one and an unchanged one is reused in seconds.
# The folder counts only once its install finished (the file .completo in it); an interrupted
# build goes on from where it stopped on the next run. The last line on stdout is the folder.
# TESMIVAR_TRABAJOS sets the parallel jobs (default: the number of cores).
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tesmivar"
trabajos="${TESMIVAR_TRABAJOS:-$(nproc)}"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

paquetes=(cmake ninja-build dpkg-dev xz-utils python3 qt6-base-dev qt6-base-dev-tools g++-mingw-w64-x86-64-posix)
faltan=()
for p in "${paquetes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
done
if [ ${#faltan[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -q >&2
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${faltan[@]}" >&2
fi

# Everything that shapes the result. Left out: SQL, network, D-Bus, OpenGL (entirely: turning
# off only part of it leaves the Windows platform plugin without QOpenGLStaticContext), print
# support, the extra modules, tests and examples. Debian's repacked sources carry no wintab.h,
# which tablet events need. Direct2D stays on: without it Gui leaves out the DirectWrite font
# database that the Windows platform plugin still calls, and the program does not link. The
# window draws with Fusion, so no style plugin; Windows draws the text, so no FreeType.
# Third-party libraries come from Qt's own copies, so the program needs no DLL of them.
# Relocatable, Qt finds itself beside the program instead of at a prefix written into it, and the
# file-prefix maps below keep this machine's folders out of every __FILE__: the program carries
# no path of the machine that built it.
banderas=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_printsupport=OFF
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_style_windowsvista=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_freetype=OFF
  -DFEATURE_gif=OFF -DFEATURE_jpeg=OFF -DFEATURE_ico=ON -DFEATURE_png=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_relocatable=ON
)

# apt-get source needs a deb-src entry for the archive the binary packages come from.
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base$'; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822: the same stanzas, as sources.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ && !/(^|\n)Types:[^\n]*deb-src/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tesmivar-fuentes.sources >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | sed 's/^deb /deb-src /' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tesmivar-fuentes.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -q >&2
fi

version_anfitrion="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
version_fuente="$(apt-cache showsrc qt6-base | awk '/^Version:/ { print $2 }' | sort -V | tail -n 1)"
qt="${version_fuente%%+*}"
if [ "$qt" != "${version_anfitrion%%+*}" ]; then
  echo "qt-estatico-windows.sh: Debian's qt6-base source is $version_fuente but the host tools are" \
    "$version_anfitrion; the two must be the same Qt version" >&2
  exit 1
fi
huella="$(printf '%s\n' "$version_fuente" "$(x86_64-w64-mingw32-g++-posix -dumpfullversion)" "${banderas[@]}" file-prefix-map |
  sha256sum | cut -c1-10)"
destino="$cache/qt-$qt-mingw-static-$huella"

fuentes="$cache/fuentes/qt6-base-$version_fuente"
if [ ! -f "$fuentes/.completo" ]; then
  rm -rf "$fuentes"
  mkdir -p "$fuentes"
  # apt-get source unpacks with Debian's patches applied, into qt6-base-VERSION/.
  (cd "$fuentes" && apt-get source -q "qt6-base=$version_fuente" >&2)
  touch "$fuentes/.completo"
fi
arbol="$(find "$fuentes" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)"

# A program built with this Qt carries its license (the LGPL v3 and the GPL v3 it adds to) and the
# notices of the third-party code compiled into it, from the source tree. Written on every run, so
# that a change to the notices needs no new build.
escribir_licencias() {
  rm -rf "$destino/licencias"
  mkdir -p "$destino/licencias"
  cp "$arbol/LICENSES/LGPL-3.0-only.txt" "$arbol/LICENSES/GPL-3.0-only.txt" "$destino/licencias/"
  python3 "$raiz/scripts/avisos_terceros.py" escribir "$arbol" "$destino/fuentes-compiladas.txt" \
    "$destino/licencias" >/dev/null
  echo "$version_fuente" >"$destino/licencias/version-debian-qt6-base.txt"
}
if [ -f "$destino/.completo" ]; then
  escribir_licencias
  echo "$destino"
  exit 0
fi

obra="$cache/obra-qt-$qt-mingw-static-$huella"
mapas="-ffile-prefix-map=$arbol=qtbase -ffile-prefix-map=$obra=qtbase-obra"
echo "== Qt $qt estático para Windows en $destino (la primera vez tarda; se guarda para las siguientes)" >&2
inicio=$(date +%s)
cmake -S "$arbol" -B "$obra" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$destino" \
  -DCMAKE_C_FLAGS="$mapas" -DCMAKE_CXX_FLAGS="$mapas" \
  "${banderas[@]}" >"$cache/configurar-$huella.log" 2>&1 || {
    tail -n 40 "$cache/configurar-$huella.log" >&2
    exit 1
  }
cmake --build "$obra" --parallel "$trabajos" >&2
# Which third-party code went into the libraries, for the notices: every file of the source tree
# that some object was compiled from, headers and included sources among them, and every file
# built in as a resource (the ICC profile of the PDF writer).
{
  ninja -C "$obra" -t deps
  find "$obra" -name '*.qrc' -exec sed -n 's|.*<file[^>]*>\(.*\)</file>.*|\1|p' {} +
} | sed -n "s|^ *$arbol/||p" | sort -u >"$obra/fuentes-compiladas.txt"
rm -rf "$destino"
cmake --install "$obra" >/dev/null
cp "$obra/fuentes-compiladas.txt" "$destino/"
escribir_licencias
touch "$destino/.completo"
rm -rf "$obra"
echo "== Qt listo en $(( $(date +%s) - inicio )) s" >&2
echo "$destino"
