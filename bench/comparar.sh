#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

# Times Tesmivar's engine (tesmivar-bench) side by side with ripgrep, GNU grep, ugrep and the
# read floor on the benchmark corpora, in one run, and writes docs/benchmarks.md with the
# medians, the ratios and a chart.
#
#   bench/comparar.sh [--runs N] [--corpora DIR] [--nucleos 2,15] [--informe DIR] [--sin-compilar]
#       [--solo linux,big,many,una-linea,codificaciones,reemplazo,memoria,ventana,escala,lento]
#
# Every search runs once on 2 processors and once on all the machine's (--nucleos gives other
# counts), held to them by taskset and, where the script can make one, by a cpuset: ugrep pins
# each of its threads to a processor of its own choosing, which taskset alone does not hold. ugrep
# is told as many threads as processors (-J). ripgrep and ugrep run as Debian packages them and,
# beside them, in their newest releases: RG_NUEVO and UGREP_NUEVO name those binaries (relative to
# the repository's root, ../shared/peers/rg and ../shared/peers/ugrep by default, left out where
# absent or set empty).
#
# With T_ANTERIOR=PATH (a tesmivar-bench built from an earlier commit), every search of the UTF-8
# corpora also times that binary, side by side, as "tesmivar anterior".
#
# Every search examines every file as text and goes into subdirectories; output goes to a pipe
# (GNU grep stops at the first match when it writes to /dev/null). Times are medians of N runs
# after one warm-up, on a warm page cache. Peak RSS comes from one more run under /usr/bin/time.
# --sin-compilar times build/ as it is; --informe writes the report elsewhere than docs/.
#
# escala: the floor, the pass and the newest ripgrep on the kernel tree on 1, 2, 4, 8 and all
# processors. lento, run only when --solo names it: the searches of a copy of the kernel's
# arch/arm (4,700 files) through bench/lento.c, a FUSE share that waits LENTO_MS (1) milliseconds
# in every call, mounted afresh for every run; it needs root and /dev/fuse. frio, run only when
# --solo names it: the kernel tree on all processors with every clean page dropped before each run
# (/proc/sys/vm/drop_caches); it needs root.
set -euo pipefail

raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=5 corpora=${BENCH_DIR:-/tmp/tesmivar-bench} informe=$raiz/docs compilar=1 nucleos_pedidos=
solo=linux,big,many,una-linea,codificaciones,reemplazo,memoria,ventana,escala
while (($#)); do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --corpora) corpora=$2; shift 2 ;;
    --solo) solo=$2; shift 2 ;;
    --nucleos) nucleos_pedidos=$2; shift 2 ;;
    --informe) informe=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --sin-compilar) compilar=0; shift ;;
    *) echo "uso: bench/comparar.sh [--runs N] [--corpora DIR] [--nucleos LISTA] [--informe DIR] [--sin-compilar] [--solo LISTA]" >&2; exit 2 ;;
  esac
done
pedido() { [[ ,$solo, == *,$1,* ]]; }

faltan=()
for par in rg:ripgrep ugrep:ugrep hyperfine:hyperfine gnuplot:gnuplot-nox python3:python3 /usr/bin/time:time xz:xz-utils strace:strace taskset:util-linux; do
  command -v "${par%%:*}" >/dev/null || faltan+=("${par#*:}")
done
# The slow share builds on libfuse 3 and mounts as root without fusermount3, so Debian's fuse3
# (which would replace the fuse package that bindfs needs) is not needed.
pedido lento && ! pkg-config --exists fuse3 2>/dev/null && faltan+=(libfuse3-dev pkg-config)
if ((${#faltan[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null
fi

((compilar)) && bash "$raiz/scripts/compilar.sh" >/dev/null
bash "$raiz/bench/corpus.sh" "$corpora" >/dev/null
salida=$(mktemp -d "${TMPDIR:-/tmp}/comparar.XXXXXX")
cpusets=()
# The tables stay in $salida to look at; the copies made for single cases (gigabytes each), the
# slow share's mount and the cpusets go however the script ends, a failed step included.
limpiar() {
  umount "$salida/lento" 2>/dev/null || true
  rm -rf "$salida/disperso" "$salida/larga" "$salida/copia" "$salida/memoria" "$salida/lento-origen"
  local c
  for c in "${cpusets[@]}"; do rmdir "$c" 2>/dev/null || true; done
}
trap limpiar EXIT
g++ -O2 -std=c++20 -pthread "$raiz/bench/piso.cpp" -o "$salida/piso" -luring
export T="$raiz/build/bench/tesmivar-bench" F="$salida/piso" LC_ALL=C.UTF-8
anterior=() anterior_ci=()
if [ -n "${T_ANTERIOR:-}" ]; then
  export TA=$T_ANTERIOR
  # An engine from before the driver's options had Spanish names knows them in English.
  export MAYA=--mayusculas SUBA=--subcarpetas
  uso_anterior=$("$TA" 2>&1 || true)
  [[ $uso_anterior == *--subcarpetas* ]] || MAYA=--case-sensitive SUBA=--subdirs
  anterior=("tesmivar anterior=\"\$TA\" \$MAYA \$SUBA \"\$N\" .")
  anterior_ci=("tesmivar anterior=\"\$TA\" \$SUBA \"\$N\" .")
fi
filas=$salida/filas.tsv
: >"$filas"

# ---- the peers: each as Debian packages it, and its newest release where one is given ----

version() { "$1" --version 2>/dev/null | head -1 | awk '{print $2}' | cut -d. -f1,2; }
# binario_nuevo RUTA: the path of a newest release (relative to the root), or nothing where it
# is empty or not there.
binario_nuevo() {
  local b=$1
  [ -n "$b" ] || return 0
  [[ $b == /* ]] || b=$raiz/$b
  if [ -x "$b" ]; then echo "$b"; fi
}
rgs=("rg $(version rg)=rg") ugreps=("ugrep $(version ugrep)=ugrep")
printf '%s\t%s\n' "rg $(version rg)" "$(rg --version | head -1)" "ugrep $(version ugrep)" \
  "$(ugrep --version | head -1 | cut -d' ' -f1-2)" >"$salida/versiones.tsv"
RGN=$(binario_nuevo "${RG_NUEVO-../shared/peers/rg}")
UGN=$(binario_nuevo "${UGREP_NUEVO-../shared/peers/ugrep}")
export RGN UGN
if [ -n "$RGN" ] && [ "$(version "$RGN")" != "$(version rg)" ]; then
  rgs+=("rg $(version "$RGN")=\"\$RGN\"")
  printf '%s\t%s\n' "rg $(version "$RGN")" "$("$RGN" --version | head -1)" >>"$salida/versiones.tsv"
fi
if [ -n "$UGN" ] && [ "$(version "$UGN")" != "$(version ugrep)" ]; then
  ugreps+=("ugrep $(version "$UGN")=\"\$UGN\"")
  printf '%s\t%s\n' "ugrep $(version "$UGN")" "$("$UGN" --version | head -1 | cut -d' ' -f1-2)" >>"$salida/versiones.tsv"
fi
# The newest ripgrep at hand is the one also timed on one thread.
rg_ultimo=${rgs[-1]}

# ---- the processors each search is held to --------------------------------

mapfile -t cpus < <(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)), sep="\n")')
todos=${#cpus[@]}
IFS=, read -r -a nucleos <<<"${nucleos_pedidos:-2,$todos}"
mapfile -t nucleos < <(printf '%s\n' "${nucleos[@]}" | awk -v t="$todos" '$1 >= 1 && $1 <= t && !v[$1]++')
# Where this script's own cpuset is (v1, or v2 with the cpuset controller): the slow share goes
# back there, as a machine of its own would not share the processors the search is held to.
cg_base='' cg_tareas='' cg_propio=''
if [ -w /sys/fs/cgroup/cpuset/cpuset.cpus ]; then
  cg_base=/sys/fs/cgroup/cpuset cg_tareas=tasks
  cg_propio=$cg_base$(awk -F: '$2 == "cpuset" {print $3}' /proc/self/cgroup)/tasks
elif grep -qw cpuset /sys/fs/cgroup/cgroup.controllers 2>/dev/null &&
  { grep -qw cpuset /sys/fs/cgroup/cgroup.subtree_control || echo +cpuset >/sys/fs/cgroup/cgroup.subtree_control; } 2>/dev/null; then
  cg_base=/sys/fs/cgroup cg_tareas=cgroup.procs
  cg_propio=$cg_base$(awk -F: '$1 == 0 {print $3}' /proc/self/cgroup)/cgroup.procs
fi
sin_cpuset=0
# usar_nucleos N: the searches after it run on the first N processors; J=N for the commands.
usar_nucleos() {
  local n=$1 d
  lista=$(IFS=,; echo "${cpus[*]:0:n}") tareas=
  export J=$n
  nucleos_ahora=$n
  if [ -n "$cg_base" ]; then
    d=$cg_base/tesmivar-bench.$$.$n
    if { [ -d "$d" ] || mkdir "$d"; } 2>/dev/null && echo "$lista" >"$d/cpuset.cpus" 2>/dev/null &&
      { [ "$cg_tareas" != tasks ] || cat "$cg_base/cpuset.mems" >"$d/cpuset.mems"; } 2>/dev/null; then
      tareas=$d/$cg_tareas
      cpusets+=("$d")
      return
    fi
  fi
  sin_cpuset=1
}
# en_nucleos ORDEN...: runs it on those processors, in a shell of its own that moves there.
en_nucleos() { ( [ -z "$tareas" ] || echo "$BASHPID" >"$tareas"; exec taskset -c "$lista" "$@" ); }

# medir CORPUS CASO DIR NOMBRE=ORDEN...: one hyperfine run over the commands, then one run
# each for peak RSS and the number of matching lines; one row per command in $filas.
medir() {
  local corpus=$1 caso=$2 dir=$3; shift 3
  local args=() nombres=() ordenes=() i json=$salida/g$RANDOM.json
  for e in "$@"; do nombres+=("${e%%=*}"); ordenes+=("${e#*=}"); args+=(-n "${e%%=*}" "${e#*=}"); done
  (cd "$dir" && en_nucleos hyperfine --shell=sh --output=pipe --warmup "${CALENTAR_CASO:-1}" \
    --runs "${RUNS_CASO:-$runs}" --style none -i --export-json "$json" "${preparar[@]}" "${args[@]}" >/dev/null)
  for i in "${!ordenes[@]}"; do
    ((${#preparar[@]})) && sh -c "${preparar[1]}"
    (cd "$dir" && en_nucleos /usr/bin/time -f '%M' -o "$salida/rss" sh -c "${ordenes[$i]}" >"$salida/out" 2>/dev/null) || true
    local lineas
    case ${nombres[$i]} in
      tesmivar*) lineas=$(awk -F'\t' '{n += split($2, a, ",")} END {print n + 0}' "$salida/out") ;;
      floor*) lineas=$(sed -n 's/.*lineas_con_aguja=\([0-9]*\).*/\1/p' "$salida/out") ;;
      *) lineas=$(wc -l <"$salida/out") ;;
    esac
    python3 - "$json" "$i" "$corpus" "$caso" "$nucleos_ahora" "${nombres[$i]}" "$lineas" "$(tail -1 "$salida/rss")" >>"$filas" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]
print("\t".join(sys.argv[3:7] + [f"{r['median']:.3f}", sys.argv[7], f"{int(sys.argv[8]) / 1024:.1f}"]))
PY
  done
}

# piso OBJETIVO: the floor each way: as many threads as processors, reading with one call each or
# through io_uring, and with 64 threads, as many calls under way as a share answers (where every
# call waits, threads beyond the processors are what reads faster). informe.py keeps the fastest.
piso() {
  echo "floor[read]=\"\$F\" -j \$J $1"
  echo "floor[uring]=\"\$F\" -j \$J --lectura uring $1"
  echo "floor[-j 64]=\"\$F\" -j 64 $1"
}

# rg_mejor [OPCIONES...]: each ripgrep each reasonable way, with and without -F, on the folder
# and, when the target is one file, on that file as ripgrep reads a file named to it (mapped) and
# read (--no-mmap, as it reads a folder's files). informe.py keeps the fastest correct one and
# says which it was.
rg_mejor() {
  local par op
  for par in "${rgs[@]}"; do
    op="${par#*=} --no-config -n -uuu -a $*"
    echo "${par%%=*}[carpeta -F]=$op -F -e \"\$N\" ."
    echo "${par%%=*}[carpeta]=$op -e \"\$N\" ."
    if [ "$obj" != . ]; then
      echo "${par%%=*}[archivo -F]=$op -F -e \"\$N\" $obj"
      echo "${par%%=*}[archivo]=$op -e \"\$N\" $obj"
      echo "${par%%=*}[--no-mmap -F]=$op --no-mmap -F -e \"\$N\" $obj"
      echo "${par%%=*}[--no-mmap]=$op --no-mmap -e \"\$N\" $obj"
    fi
  done
}

# ugrep_cada OPCIONES OBJETIVO: each ugrep, with as many threads as processors.
ugrep_cada() {
  local par
  for par in "${ugreps[@]}"; do
    echo "${par%%=*}=${par#*=} -n -. -a -F -J\$J $1 -e \"\$N\" $2"
  done
}

busquedas() {  # busquedas CORPUS DIR OBJETIVO AGUJA_NO_ASCII
  local corpus=$1 dir=$2 obj=$3 uni=$4 n rg_cs=() rg_ci=() ug=() pisos=()
  preparar=()
  mapfile -t pisos < <(piso "$obj")
  medir "$corpus" "read all" "$dir" "${pisos[@]}"
  mapfile -t rg_cs < <(rg_mejor)
  mapfile -t rg_ci < <(rg_mejor -i)
  for n in PM_RESUME return; do
    export N=$n
    mapfile -t ug < <(ugrep_cada -r "$obj")
    medir "$corpus" "cs $n" "$dir" \
      "tesmivar=\"\$T\" --mayusculas --subcarpetas \"\$N\" ." "${anterior[@]}" "${rg_cs[@]}" \
      "${rg_ultimo%%=*} -j1=${rg_ultimo#*=} --no-config -n -uuu -a -F -j1 -e \"\$N\" $obj" \
      "grep[-F]=grep -r -n -a -F -e \"\$N\" $obj" \
      "grep[sin -F]=grep -r -n -a -e \"\$N\" $obj" "${ug[@]}"
  done
  for n in PM_RESUME return "$uni"; do
    export N=$n
    mapfile -t ug < <(ugrep_cada "-r -i" "$obj")
    medir "$corpus" "ci $n" "$dir" \
      "tesmivar=\"\$T\" --subcarpetas \"\$N\" ." "${anterior_ci[@]}" "${rg_ci[@]}" \
      "${rg_ultimo%%=*} -j1=${rg_ultimo#*=} --no-config -n -uuu -a -F -i -j1 -e \"\$N\" $obj" \
      "grep[-F]=grep -r -n -a -F -i -e \"\$N\" $obj" \
      "grep[sin -F]=grep -r -n -a -i -e \"\$N\" $obj" "${ug[@]}"
  done
}

# una_linea CORPUS ARCHIVO: a file that is one line, alone in its folder.
una_linea() {
  local corpus=$1 f=$2 dir=$salida/$1 rg_f=() ug=() pisos=() par
  preparar=()
  mapfile -t pisos < <(piso "$f")
  medir "$corpus" "read all" "$dir" "${pisos[@]}"
  export N=PM_RESUME
  for par in "${rgs[@]}"; do
    rg_f+=("${par%%=*}[--no-mmap -F]=${par#*=} --no-config -n -uuu -a --no-mmap -F -e \"\$N\" $f"
      "${par%%=*}[-F]=${par#*=} --no-config -n -uuu -a -F -e \"\$N\" $f")
  done
  mapfile -t ug < <(ugrep_cada -r "$f")
  medir "$corpus" "cs PM_RESUME" "$dir" \
    "tesmivar=\"\$T\" --mayusculas --subcarpetas \"\$N\" ." "${rg_f[@]}" \
    "grep=grep -r -n -a -F -e \"\$N\" $f" "${ug[@]}"
}

for nucleos_caso in "${nucleos[@]}"; do
  usar_nucleos "$nucleos_caso"
  pedido linux && busquedas linux "$corpora/linux" . 'PIÙ'
  pedido big && busquedas big "$corpora/big" big.txt 'ΕΛΛΗΝΙΚΆ'
  pedido many && busquedas many "$corpora/many" . 'ΕΛΛΗΝΙΚΆ'
done
if pedido una-linea; then
  # A 3 GiB sparse file of zeros with the text on its last line, and a 100 MiB line ending in the
  # text. GNU grep takes most of a minute on the sparse file: one run each there, after the
  # warm-up that puts its pages in the cache.
  mkdir -p "$salida/disperso" "$salida/larga"
  truncate -s 3G "$salida/disperso/disperso.txt" && printf '\nPM_RESUME al final\n' >>"$salida/disperso/disperso.txt"
  python3 -c "import sys; sys.stdout.write('x' * (100 << 20) + ' PM_RESUME\n')" >"$salida/larga/larga.txt"
  for nucleos_caso in "${nucleos[@]}"; do
    usar_nucleos "$nucleos_caso"
    RUNS_CASO=1 una_linea disperso disperso.txt
    una_linea larga larga.txt
  done
  rm -rf "$salida/disperso" "$salida/larga"
fi
if pedido codificaciones; then
  # The 1 GiB file as a legacy page (Windows-1252) and as Notepad's "Unicode" (UTF-16 LE with its
  # mark), beside the UTF-8 original, with a rare ASCII text and an accented one, with case and
  # without. ripgrep is told the legacy encoding and finds UTF-16 by its mark itself; ugrep is told
  # both. ugrep takes 10 to 25 s a run here: two runs each after the warm-up.
  preparar=()
  for nucleos_caso in "${nucleos[@]}"; do
    usar_nucleos "$nucleos_caso"
    for par in big1252:windows-1252:CP1252 big16::UTF-16LE; do
      IFS=: read -r corpus rg_cod ug_cod <<<"$par"
      mapfile -t pisos < <(piso big.txt)
      medir "$corpus" "read all" "$corpora/$corpus" "${pisos[@]}"
      rg_enc=()
      [ -n "$rg_cod" ] && rg_enc=(--encoding "$rg_cod")
      for caso in "cs PM_RESUME" "cs año" "ci año"; do
        export N=${caso#* }
        opcion=$([ "${caso%% *}" = cs ] && echo --mayusculas || true)
        rg_i=$([ "${caso%% *}" = ci ] && echo -i || true)
        antes=()
        [ -n "${T_ANTERIOR:-}" ] && antes=("tesmivar anterior=\"\$TA\" ${opcion:+\$MAYA} \$SUBA \"\$N\" .")
        mapfile -t rg_cod < <(obj=big.txt rg_mejor $rg_i ${rg_enc[*]})
        mapfile -t ug < <(ugrep_cada "$rg_i --encoding=$ug_cod" big.txt)
        RUNS_CASO=2 medir "$corpus" "$caso" "$corpora/$corpus" \
          "tesmivar=\"\$T\" $opcion --subcarpetas \"\$N\" ." "${antes[@]}" "${rg_cod[@]}" "${ug[@]}"
      done
    done
    export N=año
    mapfile -t rg_ci < <(obj=big.txt rg_mejor -i)
    medir big "ci año" "$corpora/big" \
      "tesmivar=\"\$T\" --subcarpetas \"\$N\" ." "${anterior_ci[@]}" "${rg_ci[@]}"
  done
fi
if pedido lento; then
  # Each timed run mounts the share afresh (the mount is not timed): nothing the kernel learned
  # of it in the run before is left. The share runs on every processor, outside the cpuset, as a
  # machine of its own would; the commands enter it by its path, not through a folder they were
  # started in, which would be the mount before. One needle, and each tool its usual way on a
  # tree: GNU grep takes some 12 s a run here.
  M=$salida/lento origen=$salida/lento-origen L=$salida/lento-fuse
  if [ ! -c /dev/fuse ] || [ "$(id -u)" -ne 0 ]; then
    echo "comparar.sh: lento se omite: hacen falta /dev/fuse y root" >&2
  else
    # shellcheck disable=SC2046  # pkg-config's flags are words
    cc -O2 "$raiz/bench/lento.c" -o "$L" $(pkg-config --cflags --libs fuse3)
    mkdir -p "$M"
    cp -a "$corpora/linux/arch/arm" "$origen"
    export M
    volver=
    [ -n "$cg_propio" ] && volver="echo \$\$ >'$cg_propio' 2>/dev/null;"
    preparar=(--prepare "umount '$M' 2>/dev/null; $volver exec taskset -c '$(IFS=,; echo "${cpus[*]}")' '$L' '${LENTO_MS:-1}' '$origen' '$M'")
    export N=PM_RESUME
    for nucleos_caso in "${nucleos[@]}"; do
      usar_nucleos "$nucleos_caso"
      mapfile -t pisos < <(piso .)
      mapfile -t rg_cs < <(obj=. rg_mejor)
      mapfile -t ug < <(ugrep_cada -r .)
      busca=("tesmivar=\"\$T\" --mayusculas --subcarpetas \"\$N\" ." "${anterior[@]}" "${rg_cs[@]}"
        "grep=grep -r -n -a -F -e \"\$N\" ." "${ug[@]}")
      pisos=("${pisos[@]/=/=cd \"\$M\" \&\& }") busca=("${busca[@]/=/=cd \"\$M\" \&\& }")
      RUNS_CASO=3 CALENTAR_CASO=0 medir lento "read all" "$salida" "${pisos[@]}"
      RUNS_CASO=3 CALENTAR_CASO=0 medir lento "cs PM_RESUME" "$salida" "${busca[@]}"
    done
    umount "$M" 2>/dev/null || true
    rm -rf "$origen"
    preparar=()
  fi
fi
if pedido frio; then
  # Each run reads the tree from the disk: the page cache is emptied before it (not timed), so no
  # warm-up. Only the newest of each peer, each its usual way on a tree.
  if [ "$(id -u)" -ne 0 ] || [ ! -w /proc/sys/vm/drop_caches ]; then
    echo "comparar.sh: frio se omite: hace falta root" >&2
  else
    preparar=(--prepare "sync; echo 3 >/proc/sys/vm/drop_caches")
    usar_nucleos "${nucleos[-1]}"
    export N=PM_RESUME
    ultimo_ug=${ugreps[-1]}
    RUNS_CASO=3 CALENTAR_CASO=0 medir linux-frio "read all" "$corpora/linux" "floor[read]=\"\$F\" -j \$J ."
    RUNS_CASO=3 CALENTAR_CASO=0 medir linux-frio "cs PM_RESUME" "$corpora/linux" \
      "tesmivar=\"\$T\" --mayusculas --subcarpetas \"\$N\" ." "${anterior[@]}" \
      "${rg_ultimo%%=*}[carpeta -F]=${rg_ultimo#*=} --no-config -n -uuu -a -F -e \"\$N\" ." \
      "${ultimo_ug%%=*}=${ultimo_ug#*=} -n -. -a -F -J\$J -r -e \"\$N\" ."
    preparar=()
  fi
fi
if pedido escala; then
  # The floor, the pass and the newest ripgrep on the kernel tree, on 1, 2, 4, 8 and all
  # processors: how each grows with them.
  preparar=()
  export N=PM_RESUME
  mapfile -t pisos < <(piso .)
  for n in $(printf '%s\n' 1 2 4 8 "$todos" | awk -v t="$todos" '$1 <= t && !v[$1]++'); do
    usar_nucleos "$n"
    medir linux "escala" "$corpora/linux" "${pisos[@]}" \
      "tesmivar=\"\$T\" --mayusculas --subcarpetas \"\$N\" ." \
      "${rg_ultimo%%=*}=${rg_ultimo#*=} --no-config -n -uuu -a -F -e \"\$N\" ."
  done
fi
usar_nucleos "$todos"

if pedido reemplazo; then
  # Each timed run replaces in a fresh copy (the copy is not timed): of the kernel tree for a
  # needle in 13, 254 and 40,160 files, of its MAINTAINERS file alone, and of the 1 GiB file.
  # Beside Tesmivar: the same pass with no flush (--sin-volcar, a benchmark-only switch), the
  # engine before (T_ANTERIOR), grep + sed (which never flush), and for the one large file the
  # floor of any durable rewrite of it: a copy followed by sync. Then one more run of each
  # Tesmivar under strace counts its flushes. On all processors.
  export W=$salida/copia
  anterior_r=()
  [ -n "${T_ANTERIOR:-}" ] && anterior_r=("tesmivar anterior=cd \"\$W\" && \"\$TA\" \$OA --reemplazo \"\$R\" \"\$N\" .")
  reemplazar() {  # reemplazar CORPUS CASO COPIA ARCHIVOS: O, N and R exported
    local corpus=$1 caso=$2 copia=$3 archivos=$4
    preparar=(--prepare "rm -rf \"$W\" && $copia && sync")
    medir "$corpus" "$caso" "$salida" \
      "tesmivar=cd \"\$W\" && \"\$T\" \$O --reemplazo \"\$R\" \"\$N\" ." \
      "tesmivar sin volcar=cd \"\$W\" && \"\$T\" --sin-volcar \$O --reemplazo \"\$R\" \"\$N\" ." \
      "${anterior_r[@]}" "${suelo[@]}" \
      "grep -l + sed -i=cd \"\$W\" && grep -rlZF -e \"\$N\" $archivos | xargs -0 -r sed -i \"s/\$N/\$R/g\""
    # The engine before is run with its own options ($OA): ours it would refuse, and
    # would count no flush at all.
    local b opciones
    for b in tesmivar:"$T" "tesmivar anterior":"${T_ANTERIOR:-}"; do
      [ -n "${b#*:}" ] || continue
      opciones=$O
      [ "${b%%:*}" = tesmivar ] || opciones=$OA
      sh -c "rm -rf \"$W\" && $copia && sync"
      (cd "$W" && strace -f --seccomp-bpf -c -U calls,name -e trace=fsync,fdatasync,sync_file_range,syncfs \
        -o "$salida/strace" "${b#*:}" $opciones --reemplazo "$R" "$N" . >/dev/null 2>&1) || true
      printf '%s\t%s\t%s\t%s\n' "$corpus" "$caso" "${b%%:*}" \
        "$(awk '$2 ~ /^(fsync|fdatasync|sync_file_range|syncfs)$/ {n[$2] = $1} END {
             printf "%d\t%d\t%d\t%d", n["fsync"], n["fdatasync"], n["sync_file_range"], n["syncfs"]}' \
           "$salida/strace")" >>"$salida/volcados.tsv"
    done
  }
  suelo=()
  export O="--mayusculas --subcarpetas" OA="${MAYA-} ${SUBA-}"
  # A replace in a few dozen files lasts a quarter of a second, and the flush of the copy made
  # before it still sways that by a tenth: three times the runs there, and twice for the large
  # file, whose flush to the disk moves as much, so that the medians hold.
  for par in PM_RESUME:PM_REANUDAR:3 pm_runtime_put_noidle:pm_runtime_soltar:3 return:devolver:1; do
    IFS=: read -r N R veces <<<"$par"
    export N R
    RUNS_CASO=$((runs * veces)) reemplazar linux "replace $N" "cp -a \"$corpora/linux\" \"$W\"" .
  done
  export O="--mayusculas --archivo MAINTAINERS" OA="${MAYA-} --archivo MAINTAINERS" N=kernel.org R=kernel.example
  reemplazar linux "replace kernel.org in MAINTAINERS" "mkdir \"$W\" && cp \"$corpora/linux/MAINTAINERS\" \"$W\"" MAINTAINERS
  export O="--mayusculas --archivo big.txt" OA="${MAYA-} --archivo big.txt" N=PM_RESUME R=PM_REANUDAR
  suelo=("cp + sync=cd \"\$W\" && cp big.txt otra.txt && sync")
  RUNS_CASO=$((runs * 2)) reemplazar big "replace PM_RESUME in the 1 GiB file" "mkdir \"$W\" && cp \"$corpora/big/big.txt\" \"$W\"" big.txt
  rm -rf "$W"
fi

if pedido memoria; then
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
  /usr/bin/time -f '%e %M' -o "$salida/rss" "$T" --subcarpetas aguja "$corpora/todas" 2>/dev/null | wc -c >"$salida/bytes"
  echo "$(cat "$salida/rss") $(cat "$salida/bytes")" >"$salida/memoria_lineas.tsv"
fi

if pedido ventana; then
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

printf '%s\n' "$todos" "$sin_cpuset" "${LENTO_MS:-1}" >"$salida/maquina.txt"
python3 "$raiz/bench/informe.py" "$filas" "$informe" "$runs"
echo "tabla: $informe/benchmarks.md (datos en $salida)"
