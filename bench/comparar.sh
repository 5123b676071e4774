#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Times Tesmivar's engine (tesmivar-bench) side by side with ripgrep, GNU grep, ugrep and the
# read floor on the benchmark corpora, in one run, and writes docs/benchmarks.md with the
# medians, the ratios and a chart.
#
#   bench/comparar.sh [--runs N] [--corpora DIR] [--solo linux,big,many,una-linea,codificaciones,reemplazo,memoria,ventana]
#
# With T_ANTERIOR=PATH (a tesmivar-bench built from an earlier commit), every search of the UTF-8
# corpora also times that binary, side by side, as "tesmivar anterior".
#
# Every search examines every file as text and goes into subdirectories; output goes to a pipe
# (GNU grep stops at the first match when it writes to /dev/null). Times are medians of N runs
# after one warm-up, on a warm page cache. Peak RSS comes from one more run under /usr/bin/time.
set -euo pipefail

raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5 corpora=${BENCH_DIR:-/tmp/tesmivar-bench} solo=linux,big,many,una-linea,codificaciones,reemplazo,memoria,ventana
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --corpora) corpora=$2; shift 2 ;;
    --solo) solo=$2; shift 2 ;;
    *) echo "uso: bench/comparar.sh [--runs N] [--corpora DIR] [--solo LISTA]" >&2; exit 2 ;;
  esac
done

faltan=()
for par in rg:ripgrep ugrep:ugrep hyperfine:hyperfine gnuplot:gnuplot-nox python3:python3 /usr/bin/time:time xz:xz-utils strace:strace; do
  command -v "${par%%:*}" >/dev/null || faltan+=("${par#*:}")
done
if ((${#faltan[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null
fi

bash "$raiz/scripts/compilar.sh" >/dev/null
bash "$raiz/bench/corpus.sh" "$corpora" >/dev/null
salida=$(mktemp -d "${TMPDIR:-/tmp}/comparar.XXXXXX")
# The tables stay in $salida to look at; the copies made for single cases (gigabytes each) go
# however the script ends, a failed step included.
trap 'rm -rf "$salida/disperso" "$salida/larga" "$salida/copia" "$salida/memoria"' EXIT
g++ -O2 -std=c++17 -pthread "$raiz/bench/floor.cpp" -o "$salida/floor"
export T="$raiz/build/bench/tesmivar-bench" F="$salida/floor" LC_ALL=C.UTF-8
anterior=() anterior_ci=()
if [ -n "${T_ANTERIOR:-}" ]; then
  export TA=$T_ANTERIOR
  anterior=("tesmivar anterior=\"\$TA\" --case-sensitive --subdirs \"\$N\" .")
  anterior_ci=("tesmivar anterior=\"\$TA\" --subdirs \"\$N\" .")
fi
filas=$salida/filas.tsv
: >"$filas"

# medir CORPUS CASO DIR NOMBRE=ORDEN...: one hyperfine run over the commands, then one run
# each for peak RSS and the number of matching lines; one row per command in $filas.
medir() {
  local corpus=$1 caso=$2 dir=$3; shift 3
  local args=() nombres=() ordenes=() i json=$salida/g$RANDOM.json
  for e in "$@"; do nombres+=("${e%%=*}"); ordenes+=("${e#*=}"); args+=(-n "${e%%=*}" "${e#*=}"); done
  (cd "$dir" && hyperfine --shell=sh --output=pipe --warmup 1 --runs "${RUNS_CASO:-$runs}" --style none -i \
    --export-json "$json" "${preparar[@]}" "${args[@]}" >/dev/null)
  for i in "${!ordenes[@]}"; do
    ((${#preparar[@]})) && sh -c "${preparar[1]}"
    (cd "$dir" && /usr/bin/time -f '%M' -o "$salida/rss" sh -c "${ordenes[$i]}" >"$salida/out" 2>/dev/null) || true
    local lineas
    case ${nombres[$i]} in
      tesmivar*) lineas=$(awk -F'\t' '{n += split($2, a, ",")} END {print n + 0}' "$salida/out") ;;
      floor*) lineas=$(sed -n 's/.*match_lines=\([0-9]*\).*/\1/p' "$salida/out") ;;
      *) lineas=$(wc -l <"$salida/out") ;;
    esac
    python3 - "$json" "$i" "$corpus" "$caso" "${nombres[$i]}" "$lineas" "$(tail -1 "$salida/rss")" >>"$filas" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]
print("\t".join(sys.argv[3:6] + [f"{r['median']:.3f}", sys.argv[6], f"{int(sys.argv[7]) / 1024:.1f}"]))
PY
  done
}

# rg_mejor [OPCIONES...]: ripgrep each reasonable way, with and without -F, on the folder and,
# when the target is one file, on that file read rather than mapped (--no-mmap: mapping a large
# file is slower here). informe.py keeps the fastest correct one and says which it was.
rg_mejor() {
  local op="rg --no-config -n -uuu -a $*"
  echo "rg[carpeta -F]=$op -F -e \"\$N\" ."
  echo "rg[carpeta]=$op -e \"\$N\" ."
  if [ "$obj" != . ]; then
    echo "rg[--no-mmap -F]=$op --no-mmap -F -e \"\$N\" $obj"
    echo "rg[--no-mmap]=$op --no-mmap -e \"\$N\" $obj"
  fi
}

busquedas() {  # busquedas CORPUS DIR OBJETIVO AGUJA_NO_ASCII
  local corpus=$1 dir=$2 obj=$3 uni=$4 n rg_cs=() rg_ci=()
  preparar=()
  medir "$corpus" "read all" "$dir" "floor -j2=\"\$F\" -j 2 $obj"
  mapfile -t rg_cs < <(rg_mejor)
  mapfile -t rg_ci < <(rg_mejor -i)
  for n in PM_RESUME return; do
    export N=$n
    medir "$corpus" "cs $n" "$dir" \
      "tesmivar=\"\$T\" --case-sensitive --subdirs \"\$N\" ." "${anterior[@]}" "${rg_cs[@]}" \
      "rg -j1=rg --no-config -n -uuu -a -F -j1 -e \"\$N\" $obj" \
      "grep[-F]=grep -r -n -a -F -e \"\$N\" $obj" \
      "grep[sin -F]=grep -r -n -a -e \"\$N\" $obj" \
      "ugrep=ugrep -r -n -. -a -F -e \"\$N\" $obj"
  done
  for n in PM_RESUME return "$uni"; do
    export N=$n
    medir "$corpus" "ci $n" "$dir" \
      "tesmivar=\"\$T\" --subdirs \"\$N\" ." "${anterior_ci[@]}" "${rg_ci[@]}" \
      "rg -j1=rg --no-config -n -uuu -a -F -i -j1 -e \"\$N\" $obj" \
      "grep[-F]=grep -r -n -a -F -i -e \"\$N\" $obj" \
      "grep[sin -F]=grep -r -n -a -i -e \"\$N\" $obj" \
      "ugrep=ugrep -r -n -. -a -F -i -e \"\$N\" $obj"
  done
}

# una_linea CORPUS ARCHIVO: a file that is one line, alone in its folder.
una_linea() {
  local corpus=$1 f=$2 dir=$salida/$1
  preparar=()
  medir "$corpus" "read all" "$dir" "floor -j2=\"\$F\" -j 2 $f"
  export N=PM_RESUME
  medir "$corpus" "cs PM_RESUME" "$dir" \
    "tesmivar=\"\$T\" --case-sensitive --subdirs \"\$N\" ." \
    "rg[--no-mmap -F]=rg --no-config -n -uuu -a --no-mmap -F -e \"\$N\" $f" \
    "rg[-F]=rg --no-config -n -uuu -a -F -e \"\$N\" $f" \
    "grep=grep -r -n -a -F -e \"\$N\" $f" \
    "ugrep=ugrep -r -n -. -a -F -e \"\$N\" $f"
}

[[ ,$solo, == *,linux,* ]] && busquedas linux "$corpora/linux" . 'PIÙ'
[[ ,$solo, == *,big,* ]] && busquedas big "$corpora/big" big.txt 'ΕΛΛΗΝΙΚΆ'
[[ ,$solo, == *,many,* ]] && busquedas many "$corpora/many" . 'ΕΛΛΗΝΙΚΆ'
if [[ ,$solo, == *,una-linea,* ]]; then
  # A 3 GiB sparse file of zeros with the text on its last line, and a 100 MiB line ending in the
  # text. GNU grep takes most of a minute on the sparse file: one run each there, after the
  # warm-up that puts its pages in the cache.
  mkdir -p "$salida/disperso" "$salida/larga"
  truncate -s 3G "$salida/disperso/disperso.txt" && printf '\nPM_RESUME al final\n' >>"$salida/disperso/disperso.txt"
  python3 -c "import sys; sys.stdout.write('x' * (100 << 20) + ' PM_RESUME\n')" >"$salida/larga/larga.txt"
  RUNS_CASO=1 una_linea disperso disperso.txt
  una_linea larga larga.txt
  rm -rf "$salida/disperso" "$salida/larga"
fi
if [[ ,$solo, == *,codificaciones,* ]]; then
  # The 1 GiB file as a legacy page (Windows-1252) and as Notepad's "Unicode" (UTF-16 LE with its
  # mark), beside the UTF-8 original, with a rare ASCII text and an accented one, with case and
  # without. ripgrep is told the legacy encoding and finds UTF-16 by its mark itself; ugrep is told
  # both. ugrep takes about 20 s a run here: two runs each after the warm-up.
  preparar=()
  for par in big1252:windows-1252:CP1252 big16::UTF-16LE; do
    IFS=: read -r corpus rg_cod ug_cod <<<"$par"
    medir "$corpus" "read all" "$corpora/$corpus" "floor -j2=\"\$F\" -j 2 big.txt"
    rg_enc=()
    [ -n "$rg_cod" ] && rg_enc=(--encoding "$rg_cod")
    for caso in "cs PM_RESUME" "cs año" "ci año"; do
      export N=${caso#* }
      opcion=$([ "${caso%% *}" = cs ] && echo --case-sensitive || true)
      rg_i=$([ "${caso%% *}" = ci ] && echo -i || true)
      antes=()
      [ -n "${T_ANTERIOR:-}" ] && antes=("tesmivar anterior=\"\$TA\" $opcion --subdirs \"\$N\" .")
      mapfile -t rg_cod < <(obj=big.txt rg_mejor $rg_i ${rg_enc[*]})
      RUNS_CASO=2 medir "$corpus" "$caso" "$corpora/$corpus" \
        "tesmivar=\"\$T\" $opcion --subdirs \"\$N\" ." "${antes[@]}" "${rg_cod[@]}" \
        "ugrep=ugrep -n -. -a -F $rg_i --encoding=$ug_cod -e \"\$N\" big.txt"
    done
  done
  export N=año
  mapfile -t rg_ci < <(obj=big.txt rg_mejor -i)
  medir big "ci año" "$corpora/big" \
    "tesmivar=\"\$T\" --subdirs \"\$N\" ." "${anterior_ci[@]}" "${rg_ci[@]}"
fi
if [[ ,$solo, == *,reemplazo,* ]]; then
  # Each timed run replaces in a fresh copy (the copy is not timed): of the kernel tree for a
  # needle in 13, 254 and 40,160 files, of its MAINTAINERS file alone, and of the 1 GiB file.
  # Beside Tesmivar: the same pass with no flush (--sin-volcar, a benchmark-only switch), the
  # engine before (T_ANTERIOR), grep + sed (which never flush), and for the one large file the
  # floor of any durable rewrite of it: a copy followed by sync. Then one more run of each
  # Tesmivar under strace counts its flushes.
  export W=$salida/copia
  anterior_r=()
  [ -n "${T_ANTERIOR:-}" ] && anterior_r=("tesmivar anterior=cd \"\$W\" && \"\$TA\" \$O --reemplazo \"\$R\" \"\$N\" .")
  reemplazar() {  # reemplazar CORPUS CASO COPIA ARCHIVOS: O, N and R exported
    local corpus=$1 caso=$2 copia=$3 archivos=$4
    preparar=(--prepare "rm -rf \"$W\" && $copia && sync")
    medir "$corpus" "$caso" "$salida" \
      "tesmivar=cd \"\$W\" && \"\$T\" \$O --reemplazo \"\$R\" \"\$N\" ." \
      "tesmivar sin volcar=cd \"\$W\" && \"\$T\" --sin-volcar \$O --reemplazo \"\$R\" \"\$N\" ." \
      "${anterior_r[@]}" "${suelo[@]}" \
      "grep -l + sed -i=cd \"\$W\" && grep -rlZF -e \"\$N\" $archivos | xargs -0 -r sed -i \"s/\$N/\$R/g\""
    local b
    for b in tesmivar:"$T" "tesmivar anterior":"${T_ANTERIOR:-}"; do
      [ -n "${b#*:}" ] || continue
      sh -c "rm -rf \"$W\" && $copia && sync"
      (cd "$W" && strace -f --seccomp-bpf -c -U calls,name -e trace=fsync,fdatasync,sync_file_range,syncfs \
        -o "$salida/strace" "${b#*:}" $O --reemplazo "$R" "$N" . >/dev/null 2>&1) || true
      printf '%s\t%s\t%s\t%s\n' "$corpus" "$caso" "${b%%:*}" \
        "$(awk '$2 ~ /^(fsync|fdatasync|sync_file_range|syncfs)$/ {n[$2] = $1} END {
             printf "%d\t%d\t%d\t%d", n["fsync"], n["fdatasync"], n["sync_file_range"], n["syncfs"]}' \
           "$salida/strace")" >>"$salida/volcados.tsv"
    done
  }
  suelo=()
  export O="--case-sensitive --subdirs"
  for par in PM_RESUME:PM_REANUDAR pm_runtime_put_noidle:pm_runtime_soltar return:devolver; do
    export N=${par%%:*} R=${par#*:}
    reemplazar linux "replace $N" "cp -a \"$corpora/linux\" \"$W\"" .
  done
  export O="--case-sensitive --archivo MAINTAINERS" N=kernel.org R=kernel.example
  reemplazar linux "replace kernel.org in MAINTAINERS" "mkdir \"$W\" && cp \"$corpora/linux/MAINTAINERS\" \"$W\"" MAINTAINERS
  export O="--case-sensitive --archivo big.txt" N=PM_RESUME R=PM_REANUDAR
  suelo=("cp + sync=cd \"\$W\" && cp big.txt otra.txt && sync")
  RUNS_CASO=3 reemplazar big "replace PM_RESUME in the 1 GiB file" "mkdir \"$W\" && cp \"$corpora/big/big.txt\" \"$W\"" big.txt
  rm -rf "$W"
fi

if [[ ,$solo, == *,memoria,* ]]; then
  # Memory while replacing in a copy of the 1 GiB file and in a 3 GiB file made of three copies,
  # and while finding 20 million lines in 1 GiB, every line of it.
  m=$salida/memoria
  mkdir -p "$m"
  cp "$corpora/big/big.txt" "$m/grande.txt"
  cat "$m/grande.txt" "$m/grande.txt" "$m/grande.txt" >"$m/enorme.txt"
  for f in grande.txt enorme.txt; do
    /usr/bin/time -f '%e %M' -o "$salida/rss" "$T" --archivo "$f" --reemplazo PM_REANUDAR PM_RESUME "$m" >/dev/null 2>&1
    echo "$f $(du -m "$m/$f" | cut -f1) $(cat "$salida/rss")" >>"$salida/memoria_reemplazo.tsv"
  done
  rm -rf "$m"
  /usr/bin/time -f '%e %M' -o "$salida/rss" "$T" --subdirs aguja "$corpora/todas" 2>/dev/null | wc -c >"$salida/bytes"
  echo "$(cat "$salida/rss") $(cat "$salida/bytes")" >"$salida/memoria_lineas.tsv"
fi

if [[ ,$solo, == *,ventana,* ]]; then
  # The window (offscreen) from the press on BUSCAR to the painted report, each round beside the
  # same pass alone and the pass with the window's progress counters; then the time from the
  # program's start to its first painted form.
  V="$raiz/build/bench/tesmivar-bench-ventana"
  while IFS='|' read -r etiqueta texto dir; do
    "$V" --vueltas "$runs" "$texto" "$dir" 2>/dev/null |
      awk -v c="$etiqueta" -F': ' '{v[NR] = $2} END {print c "\t" v[1] "\t" v[2] "\t" v[3] "\t" v[4] "\t" v[5] "\t" v[6]}' \
        >>"$salida/ventana.tsv"
  done <<LISTA
kernel tree, case-insensitive return|return|$corpora/linux
1 GiB file, case-insensitive año|año|$corpora/big
1,000,000 matching lines in one file|aguja|$corpora/millon
LISTA
  hyperfine -N --warmup 2 --runs 15 --export-json "$salida/arranque.json" "$V --arranque" >/dev/null 2>&1
fi

python3 "$raiz/bench/informe.py" "$filas" "$raiz/docs" "$runs"
echo "tabla: $raiz/docs/benchmarks.md (datos en $salida)"
