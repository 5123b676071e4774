#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs what is missing, checks that every file says its license (`reuse lint`), builds, and
# runs every test: the Release build's tests, the Debian package built and checked with lintian,
# the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, the engine tests built
# with ThreadSanitizer, the engine and its tests cross-built for Windows and run under Wine (with a
# check that the Windows driver finds what the Linux one finds), and a bounded fuzzing run of the
# engine against its reference model.
# `--rapido` runs the license check and the Release tests only.
set -euo pipefail
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
segundos_fuzz=${TESMIVAR_SEGUNDOS_FUZZ:-60}

bash "$raiz/scripts/instalar-dependencias.sh" --licencias
echo "== reuse lint"
# Its report is long; it is shown only when something lacks a license.
if ! informe=$(cd "$raiz" && reuse lint 2>&1); then
  echo "$informe" >&2
  exit 1
fi

bash "$raiz/scripts/compilar.sh"
(cd "$raiz/build" && ctest --output-on-failure --timeout 600)
[ "${1:-}" = "--rapido" ] && exit 0

echo "== paquete de Debian, revisado con lintian"
# Its own build folder, kept between runs: after the first, only what changed is built again.
bash "$raiz/scripts/paquete.sh"

echo "== pruebas con AddressSanitizer y UndefinedBehaviorSanitizer"
cmake -S "$raiz" -B "$raiz/build-san" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMIVAR_SANITIZERS=ON >/dev/null
cmake --build "$raiz/build-san" --parallel
(cd "$raiz/build-san" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions="$raiz/tests/lsan.supp" ctest --output-on-failure --timeout 900)

echo "== pruebas de la búsqueda con ThreadSanitizer"
# Only the engine tests: Qt is not instrumented, so ThreadSanitizer cannot see its synchronisation.
cmake -S "$raiz" -B "$raiz/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESMIVAR_TSAN=ON >/dev/null
cmake --build "$raiz/build-tsan" --parallel --target pruebas_busqueda
# GCC 12's ThreadSanitizer stops with "unexpected memory mapping" on kernels that randomise
# addresses with more bits (vm.mmap_rnd_bits) than its memory layout allows; setarch -R turns
# address randomisation off for this one process.
# Once as the system allows, with the one suppression that descriptors opened and closed by
# io_uring need (tests/tsan.supp says why), once reading file by file, with none.
(cd "$raiz/build-tsan" && TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$raiz/tests/tsan.supp" \
  setarch "$(uname -m)" -R ./tests/pruebas_busqueda)
(cd "$raiz/build-tsan" && TESMIVAR_PRUEBAS_SIN_IO_URING=1 TSAN_OPTIONS=second_deadlock_stack=1 \
  setarch "$(uname -m)" -R ./tests/pruebas_busqueda)

echo "== la búsqueda en Windows: compilada con mingw-w64, probada con Wine"
bash "$raiz/scripts/windows.sh" --busqueda
# A prefix of its own inside the build folder; made once, reused after.
export WINEPREFIX="$raiz/build-windows-busqueda/wine" WINEDEBUG=-all
(cd "$raiz/build-windows-busqueda" && wine tests/pruebas_busqueda.exe)
bash "$raiz/tests/windows/mismas_entradas.sh" "$raiz/build/bench/tesmivar-bench" "$raiz/dist/tesmivar-bench.exe"
bash "$raiz/tests/windows/avisos_test.sh" "$raiz/scripts"
unset WINEPREFIX WINEDEBUG

echo "== fuzzing durante ${segundos_fuzz} s"
CC=clang CXX=clang++ cmake -S "$raiz" -B "$raiz/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESMIVAR_FUZZ=ON >/dev/null
cmake --build "$raiz/build-fuzz" --parallel
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
# New inputs go to a scratch corpus; a crash leaves its reproducer in build-fuzz/ to be kept
# in tests/fuzz/corpus.
"$raiz/build-fuzz/tests/fuzz/fuzz_busqueda" -max_total_time="$segundos_fuzz" -timeout=10 \
  -artifact_prefix="$raiz/build-fuzz/" "$trabajo" "$raiz/tests/fuzz/corpus"
