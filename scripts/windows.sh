#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Builds Tesmivar for 64-bit Windows on Debian, with Debian's mingw-w64: installs what is missing,
# builds (once per machine) or reuses a static Qt made from Debian's own qt6-base sources
# (scripts/qt-estatico-windows.sh), cross-builds the window into build-windows/ and writes
#   dist/tesmivar.exe             the program, one file: Qt and the compiler's libraries inside
#   dist/tesmivar-bench.exe       the headless driver of the engine
#   dist/tesmivar-windows.zip     the program with its license texts and notices
# `--busqueda` builds only the engine pieces, without Qt, into build-windows-busqueda/: the engine's
# GoogleTest suite (tests/pruebas_busqueda.exe, which the test command runs under Wine) and
# dist/tesmivar-bench.exe.
# TESMIVAR_QT_WINDOWS=DIR links with another static Qt for Windows instead (the LGPL lets the
# people who run the program relink it with a Qt of their own).
# TESMIVAR_TRABAJOS sets the parallel jobs (default: the number of cores).
# Not part of the test command: the first Qt build alone takes most of an hour.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
trabajos="${TESMIVAR_TRABAJOS:-$(nproc)}"
solo_busqueda=0
case "${1:-}" in
  "") ;;
  --busqueda) solo_busqueda=1 ;;
  *) echo "uso: bash scripts/windows.sh [--busqueda]" >&2; exit 2 ;;
esac

# mingw-w64, GoogleTest's sources (its tests, with the same compiler), wine (the toolchain's
# emulator, the tests, scripts/capturas-windows.sh) and zip.
bash "$raiz/scripts/instalar-dependencias.sh" --windows

comunes=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64.cmake")
# The time of the commit built, for whatever the build would otherwise stamp with the time it ran
# (the dates of the resources built in, those of the zip's files): two builds of one commit give
# the same bytes. The source tarball keeps the commit and its time in COMMIT.
if git -C "$raiz" rev-parse --git-dir >/dev/null 2>&1; then
  commit=$(git -C "$raiz" rev-parse --short=12 HEAD)
  SOURCE_DATE_EPOCH=$(git -C "$raiz" log -1 --format=%ct HEAD)
else
  { read -r commit; read -r SOURCE_DATE_EPOCH; } <"$raiz/COMMIT"
fi
export SOURCE_DATE_EPOCH
dist="$raiz/dist"
mkdir -p "$dist"
# Where the build put a program: Qt's project setup gathers a Windows build's programs at the
# top of the build folder, beside the DLLs they would need; without Qt they stay in their folder.
programa() { find "$obra" -maxdepth 2 -type f -name "$1" | head -n 1; }

if [ "$solo_busqueda" = 1 ]; then
  obra="$raiz/build-windows-busqueda"
  cmake -S "$raiz" -B "$obra" "${comunes[@]}" -DTESMIVAR_SOLO_MOTOR=ON >/dev/null
  cmake --build "$obra" --target pruebas_busqueda tesmivar-bench --parallel "$trabajos"
  cp "$(programa tesmivar-bench.exe)" "$dist/tesmivar-bench.exe"
  echo "dist/tesmivar-bench.exe"
  exit 0
fi

if [ -n "${TESMIVAR_QT_WINDOWS:-}" ]; then
  qt="$TESMIVAR_QT_WINDOWS"
else
  qt="$(TESMIVAR_TRABAJOS="$trabajos" bash "$raiz/scripts/qt-estatico-windows.sh" | tail -n 1)"
fi
obra="$raiz/build-windows"
cmake -S "$raiz" -B "$obra" "${comunes[@]}" \
  -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DTESMIVAR_PRUEBAS=OFF >/dev/null
cmake --build "$obra" --target tesmivar tesmivar-bench --parallel "$trabajos"
cp "$(programa tesmivar.exe)" "$dist/tesmivar.exe"
cp "$(programa tesmivar-bench.exe)" "$dist/tesmivar-bench.exe"

# The zip: the program, Tesmivar's license (GPL-3.0-or-later), Qt's (the LGPL v3 and the GPL v3
# it adds to), the notices of the third-party code and compiler libraries inside the program, and
# a note on how to relink with another Qt. Text files get Windows line ends.
if [ ! -f "$qt/licencias/LGPL-3.0-only.txt" ]; then
  echo "windows.sh: $qt has no licencias/ folder (made by scripts/qt-estatico-windows.sh): no zip" >&2
  exit 0
fi
paquete=$(mktemp -d)
trap 'rm -rf "$paquete"' EXIT
mkdir "$paquete/licencias"
cp "$dist/tesmivar.exe" "$paquete/"
for texto in "$qt"/licencias/*.txt "$raiz/LICENSES/GPL-3.0-or-later.txt"; do
  [ "$(basename "$texto")" = version-debian-qt6-base.txt ] && continue
  sed 's/\r*$/\r/' "$texto" >"$paquete/licencias/$(basename "$texto")"
done
# Built in beside Qt: Qt's own texts in Spanish (qtbase_es.qm, from Debian's qt6-translations-l10n)
# and the Unicode data that Tesmivar's case tables are made from (Debian's unicode-data).
for doc in qt6-translations-l10n unicode-data; do
  sed 's/\r*$/\r/' "/usr/share/doc/$doc/copyright" >"$paquete/licencias/$doc.txt"
done
# Every third-party library that Qt's build made has its notice in the zip, or there is no zip.
python3 "$raiz/scripts/avisos_terceros.py" comprobar "$qt/lib" "$paquete/licencias"
# This machine's folders stay out of the program.
if grep -a -q -F -e "$raiz" -e "$qt" "$dist/tesmivar.exe"; then
  echo "windows.sh: tesmivar.exe holds a path of this machine" >&2
  exit 1
fi
# Tesmivar's own source, as the commit built: what the LGPL's relinking asks for, beside the Debian
# source package of Qt that LEEME.txt names. Uncommitted changes are not in it. The tarball holds
# its commit in COMMIT, so that the program is built again, zip and all, from the tarball alone,
# without a repository.
if git -C "$raiz" rev-parse --git-dir >/dev/null 2>&1; then
  printf '%s\n%s\n' "$commit" "$SOURCE_DATE_EPOCH" >"$paquete/COMMIT"
  git -C "$raiz" archive --format=tar.gz --prefix="tesmivar-$commit/" --add-file="$paquete/COMMIT" \
    -o "$paquete/tesmivar-fuentes-$commit.tar.gz" HEAD
  rm "$paquete/COMMIT"
else
  tar -C "$(dirname "$raiz")" --exclude="$(basename "$raiz")/build*" --exclude="$(basename "$raiz")/dist" --sort=name \
    --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --transform="s,^$(basename "$raiz"),tesmivar-$commit," \
    -cf - "$(basename "$raiz")" | gzip -n >"$paquete/tesmivar-fuentes-$commit.tar.gz"
fi
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$obra/CMakeCache.txt")"
version_qt="$(cat "$qt/licencias/version-debian-qt6-base.txt")"
# With a byte order mark, so that older Notepads too read it as UTF-8.
{
  printf '\xEF\xBB\xBF'
  sed -e "s/@VERSION@/$version/" -e "s/@VERSION_QT_DEBIAN@/$version_qt/" -e "s/@COMMIT@/$commit/g" -e 's/\r*$/\r/' \
    "$raiz/window/windows/LEEME.txt"
} >"$paquete/LEEME.txt"
rm -f "$dist/tesmivar-windows.zip"
find "$paquete" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
(cd "$paquete" && find . -type f | LC_ALL=C sort | sed 's,^\./,,' | zip -q -X -D "$dist/tesmivar-windows.zip" -@)
ls -l "$dist/tesmivar.exe" "$dist/tesmivar-bench.exe" "$dist/tesmivar-windows.zip"
