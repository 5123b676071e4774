#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

"""Turns the rows measured by comparar.sh into docs/benchmarks.md and docs/benchmarks.png.

Rows: corpus, case, cores, tool, median seconds, matching lines, peak RSS MiB (tab separated).
Beside them, in the same folder: versiones.tsv (each peer's name and version line), maquina.txt
(the machine's cores, whether the searches were held by taskset alone, the slow share's wait),
and the other cases' own files. A peer whose number of matching lines differs from Tesmivar's
by more than 5 % is marked wrong and left out of "fastest correct peer" (ugrep does not fold
non-ASCII case). Every ratio is taken on the same number of cores.
"""
import collections
import json
import os
import platform
import subprocess
import sys

filas_tsv, docs, runs = sys.argv[1], sys.argv[2], sys.argv[3]
carpeta = os.path.dirname(filas_tsv)
datos = collections.OrderedDict()  # (corpus, case) -> {cores -> {tool -> (s, lines, RSS)}}
aparicion = []
for l in open(filas_tsv):
    if not l.strip():
        continue
    corpus, caso, nucleos, herramienta, mediana, lineas, rss = l.rstrip("\n").split("\t")
    datos.setdefault((corpus, caso), {}).setdefault(int(nucleos), {})[herramienta] = (
        float(mediana), int(lineas or 0), float(rss))
    base = herramienta.split("[")[0]
    if base not in aparicion:
        aparicion.append(base)

def leer_lineas(nombre):
    ruta = os.path.join(carpeta, nombre)
    return [l.rstrip("\n") for l in open(ruta)] if os.path.exists(ruta) else []

maquina = leer_lineas("maquina.txt")
todos = int(maquina[0]) if maquina else os.cpu_count()
solo_taskset = len(maquina) > 1 and maquina[1] == "1"
lento_ms = maquina[2] if len(maquina) > 2 else "1"
versiones = collections.OrderedDict(l.split("\t", 1) for l in leer_lineas("versiones.tsv"))

def correcto(nuestro, suyo):
    return abs(suyo - nuestro) <= 0.05 * max(nuestro, 1)

# A tool timed several ways ("rg 15.2[--no-mmap -F]", "grep[sin -F]", "floor[uring]", ...)
# counts at its fastest correct way on each number of cores, which the tables name; its other
# ways are left out.
ganadora = {}
for clave, por_nucleos in datos.items():
    for n, v in por_nucleos.items():
        nuestras = v["tesmivar"][1] if "tesmivar" in v else None
        for p in sorted({h.split("[")[0] for h in v if "[" in h}):
            formas = {h[len(p) + 1:-1]: x for h, x in v.items() if h.startswith(p + "[")}
            correctas = {f: x for f, x in formas.items() if nuestras is None or correcto(nuestras, x[1])} or formas
            forma, mejor_forma = min(correctas.items(), key=lambda e: e[1][0])
            for f in formas:
                del v[f"{p}[{f}]"]
            v[p] = mejor_forma
            ganadora[(clave, n, p)] = forma

def salida(orden):
    try:
        return subprocess.run(orden, shell=True, capture_output=True, text=True).stdout.strip()
    except OSError:
        return "?"

def es_busqueda(caso):
    return caso not in ("read all", "escala") and not caso.startswith("replace")

cpu = salida("grep -m1 'model name' /proc/cpuinfo | cut -d: -f2").strip()
memoria = salida("free -g | awk '/Mem:/ {print $2}'")
maquina_txt = (f"{todos} cores ({cpu}), {memoria} GiB, {platform.system()} {platform.release()}; "
               + "; ".join(list(versiones.values()) + [salida("grep --version | head -1"), salida("hyperfine --version")]))
propias = ("tesmivar", "tesmivar anterior", "tesmivar sin volcar", "floor", "cp + sync", "grep -l + sed -i")
peers = [h for h in aparicion if h not in propias]
rgs = [h for h in peers if h.startswith("rg ") and not h.endswith("-j1")]
rg_nuevo = rgs[-1] if rgs else "rg"
cuentas = sorted({n for (c, caso), pn in datos.items() if es_busqueda(caso) for n in pn})
piso = {(c, n): v["floor"][0] for (c, caso), pn in datos.items() if caso == "read all"
        for n, v in pn.items() if "floor" in v}

def mas_rapido_correcto(v):
    """The fastest peer whose lines are right, as (name, seconds), or None."""
    nuestras = v["tesmivar"][1]
    mejor = None
    for p in peers:
        if p in v and correcto(nuestras, v[p][1]) and (mejor is None or v[p][0] < mejor[1]):
            mejor = (p, v[p][0])
    return mejor

def como(clave, n, p):
    forma = ganadora.get((clave, n, p))
    return f" (`{forma}`)" if forma else ""

def nucleos_txt(n):
    return "1 core" if n == 1 else f"{n} cores"

def familia(prefijo, nombre):
    vs = [k.split(" ", 1)[1] for k in versiones if k.startswith(prefijo + " ")]
    if not vs:
        return nombre
    nuevas = f" and {', '.join(vs[1:])} (its newest release)" if len(vs) > 1 else ""
    return f"{nombre} {vs[0]} (as Debian 12 packages it){nuevas}"

cuentas_txt = " and ".join(nucleos_txt(n) if n != todos else f"all {todos}" for n in cuentas)
md = ["# Benchmarks", "",
      "Produced by `bench/comparar.sh`: Tesmivar's engine (`tesmivar-bench`, the same pass the window runs) "
      "beside the peers, every command timed in the same run, medians of "
      f"{runs} runs after a warm-up, warm page cache. Every search examines every file as text and goes into "
      f"subdirectories, and runs on {cuentas_txt} of the machine's cores: each tool is held to them by "
      "`taskset`" + ("" if solo_taskset else " and a cpuset (ugrep pins each of its threads to a processor of "
      "its own choosing, which `taskset` alone does not hold)") + ", and ugrep is told as many threads (`-J`). "
      "*floor*: reading every byte and counting newlines (`bench/piso.cpp`), the walk itself shared by the "
      "threads, each thread with a stack of work that the others steal from when they run dry; it is timed "
      "three ways, one thread per core reading with one call each or through io_uring, and 64 threads (for a "
      "share whose every call waits), and counts at its fastest, named in the floor table. "
      f"Peers: {familia('rg', 'ripgrep')}, {familia('ugrep', 'ugrep')}, and GNU grep; the newest ripgrep is "
      "also timed on one thread (`-j1`). "
      "ripgrep and grep are each timed every reasonable way: on the folder and, for one file, that file as "
      "ripgrep maps it and read (`--no-mmap`, as ripgrep reads a folder's files), with and without `-F`; "
      "each counts at its fastest correct way, named beside the fastest correct peer. "
      "Ratios are Tesmivar's time over the other's on the same cores: below 1 is faster. ✗: wrong number of "
      "matching lines (more than 5 % off Tesmivar's), left out of the fastest correct peer. *disperso*: a 3 GiB "
      "sparse file of zeros with the text on its last line (one run each after the warm-up: GNU grep takes most "
      "of a minute); *larga*: a 100 MiB line ending in the text. Searching them, ripgrep and grep print the "
      "matching line; Tesmivar prints line numbers. A line is never split between threads, so on these two the "
      "pass reads on one thread. *big1252*: the 1 GiB file written in Windows-1252 (each character it "
      "cannot hold as \"?\"), searched by ripgrep with `--encoding windows-1252` and ugrep with "
      "`--encoding=CP1252`; *big16*: the same text in UTF-16 LE with its byte-order mark, which ripgrep decodes "
      "by the mark and ugrep is told (`--encoding=UTF-16LE`). Their floor reads the file's bytes. "
      f"*lento*: a copy of the kernel's `arch/arm` (4,700 files) through `bench/lento.c`, a read-only FUSE "
      f"share that waits {lento_ms} ms in every call it answers, up to 64 calls at once, its listings carrying "
      "the attributes, mounted afresh for every run (3 runs, no warm-up); ripgrep on the folder, grep with `-F`. "
      "*linux-frio*: the kernel tree on all cores with every clean page dropped before each run "
      "(`/proc/sys/vm/drop_caches`; 3 runs, no warm-up), beside the newest ripgrep (`-F`, on the folder) and ugrep.",
      "", f"Machine: {maquina_txt}.", "",
      "![Tesmivar, ripgrep and GNU grep, seconds per case](benchmarks.png)", ""]

busquedas = [(clave, pn) for clave, pn in datos.items() if es_busqueda(clave[1])
             and any("tesmivar" in v for v in pn.values())]
cabecera = ["corpus", "case", "lines"]
for n in cuentas:
    cabecera += [f"tesmivar s, {nucleos_txt(n)}", f"fastest correct peer, {nucleos_txt(n)}", "× it", "× floor"]
md += ["| " + " | ".join(cabecera) + " |", "|---|---|---:|" + "---:|---|---:|---:|" * len(cuentas)]
for clave, pn in busquedas:
    corpus, caso = clave
    lineas = next(v["tesmivar"][1] for v in pn.values() if "tesmivar" in v)
    celdas = [corpus, caso, str(lineas)]
    for n in cuentas:
        v = pn.get(n, {})
        if "tesmivar" not in v:
            celdas += ["", "", "", ""]
            continue
        t = v["tesmivar"][0]
        mejor = mas_rapido_correcto(v)
        celdas += [f"{t:.3f}", f"{mejor[0]}{como(clave, n, mejor[0])} {mejor[1]:.3f}" if mejor else "",
                   f"{t / mejor[1]:.2f}" if mejor else "",
                   f"{t / piso[(corpus, n)]:.2f}" if (corpus, n) in piso else ""]
    md.append("| " + " | ".join(celdas) + " |")

md += ["", "Every tool, seconds (RSS: peak MiB of one more run):", "",
       "| corpus | case | cores | tesmivar | " + " | ".join(peers) + f" | floor | RSS MiB tesmivar / {rg_nuevo} / grep |",
       "|---|---|---:|---:|" + "---:|" * len(peers) + "---:|---|"]
grafico = []
for clave, pn in busquedas:
    corpus, caso = clave
    for n in sorted(pn):
        v = pn[n]
        if "tesmivar" not in v:
            continue
        nuestras = v["tesmivar"][1]
        celdas = [f"{v[p][0]:.3f}" + ("" if correcto(nuestras, v[p][1]) else " ✗") if p in v else "" for p in peers]
        rss = " / ".join(f"{v[h][2]:.0f}" if h in v else "" for h in ("tesmivar", rg_nuevo, "grep"))
        suelo = f"{piso[(corpus, n)]:.3f}" if (corpus, n) in piso else ""
        md.append(f"| {corpus} | {caso} | {n} | {v['tesmivar'][0]:.3f} | " + " | ".join(celdas) + f" | {suelo} | {rss} |")
    grafico.append((f"{corpus} {caso}", [pn.get(n, {}).get(h, (0,))[0] for n in cuentas for h in ("tesmivar", rg_nuevo)]
                    + [pn.get(cuentas[0], {}).get("grep", (0,))[0]]))

corpora_piso = list(dict.fromkeys(c for c, n in piso))
md += ["", "| corpus | " + " | ".join(f"floor s, {nucleos_txt(n)}" for n in cuentas) + " |",
       "|---|" + "---:|" * len(cuentas)]
for c in corpora_piso:
    md.append(f"| {c} | " + " | ".join(
        f"{piso[(c, n)]:.3f}{como((c, 'read all'), n, 'floor')}" if (c, n) in piso else "" for n in cuentas) + " |")

escala = datos.get(("linux", "escala"), {})
if escala:
    md += ["", f"The floor, the pass and {rg_nuevo} (`-F`, on the folder) on the kernel tree, case-sensitive "
           "PM_RESUME, on as many cores as the first column says:", "",
           f"| cores | floor s | tesmivar s | {rg_nuevo} s | tesmivar / floor | {rg_nuevo} / floor |",
           "|---:|---:|---:|---:|---:|---:|"]
    for n in sorted(escala):
        v = escala[n]
        f, t, r = v["floor"][0], v.get("tesmivar", (0,))[0], v.get(rg_nuevo, (0,))[0]
        md.append(f"| {n} | {f:.3f}{como(('linux', 'escala'), n, 'floor')} | {t:.3f} | {r:.3f} | "
                  f"{t / f:.2f} | {r / f:.2f} |")

# The replacing cases run on all the cores, once.
reemplazos = [(c, caso, pn[max(pn)]) for (c, caso), pn in datos.items() if caso.startswith("replace")]
volcados_tsv = os.path.join(carpeta, "volcados.tsv")
volcados = {}
if os.path.exists(volcados_tsv):
    for l in open(volcados_tsv):
        c, caso, herramienta, *n = l.rstrip("\n").split("\t")
        volcados[(c, caso, herramienta)] = " / ".join(n)
if reemplazos:
    md += ["", "Replacing, case-sensitive, on all the cores, each run on a fresh copy (the copy is not timed): of the "
           "kernel tree, of its MAINTAINERS file alone (`--archivo MAINTAINERS`), and of the 1 GiB file. *no flush*: the same "
           "pass with `--sin-volcar`, a benchmark-only switch that turns every flush off; *before*: the engine "
           "of the commit before this work (`T_ANTERIOR`), side by side; *grep + sed*: `grep -rlZF | xargs -0 "
           "sed -i`, which never flushes; *cp + sync*: copying the file and `sync`, the floor of any durable "
           "rewrite of it. The replaces in the kernel tree's few files and in the 1 GiB file run three times and twice "
           "as many times as the searches, as the flushes of the disk sway them. Flushes: calls counted by `strace -f -c` in one more run, "
           "fsync / fdatasync / sync_file_range / syncfs.", "",
           "| corpus | case | tesmivar s | no flush s | before s | grep + sed s | cp + sync s | × no flush | "
           "× before | × grep + sed | × cp + sync | lines | flushes tesmivar | flushes before | RSS MiB tesmivar / grep + sed |",
           "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---|---|"]
    for c, caso, v in reemplazos:
        t, lineas, rss_t = v["tesmivar"]
        def celda(h):
            return f"{v[h][0]:.3f}" if h in v else ""
        def veces(h):
            return f"{t / v[h][0]:.2f}" if h in v else ""
        g = v["grep -l + sed -i"]
        md.append(f"| {c} | {caso} | {t:.3f} | {celda('tesmivar sin volcar')} | {celda('tesmivar anterior')} | "
                  f"{g[0]:.3f} | {celda('cp + sync')} | {veces('tesmivar sin volcar')} | "
                  f"{veces('tesmivar anterior')} | {veces('grep -l + sed -i')} | {veces('cp + sync')} | {lineas} | "
                  f"{volcados.get((c, caso, 'tesmivar'), '')} | {volcados.get((c, caso, 'tesmivar anterior'), '')} | "
                  f"{rss_t:.0f} / {g[2]:.0f} |")
antes = [(c, caso, n, v) for (c, caso), pn in datos.items() if not caso.startswith("replace")
         for n, v in pn.items() if "tesmivar anterior" in v and "tesmivar" in v]
if antes:
    md += ["", "The same searches with the engine of an earlier commit (`T_ANTERIOR`), "
           "timed side by side in this run:", "",
           "| corpus | case | cores | tesmivar s | before s | ratio |", "|---|---|---:|---:|---:|---:|"]
    for c, caso, n, v in antes:
        md.append(f"| {c} | {caso} | {n} | {v['tesmivar'][0]:.3f} | {v['tesmivar anterior'][0]:.3f} | "
                  f"{v['tesmivar'][0] / v['tesmivar anterior'][0]:.2f} |")
memoria_reemplazo_tsv = os.path.join(carpeta, "memoria_reemplazo.tsv")
if os.path.exists(memoria_reemplazo_tsv):
    md += ["", "Memory while replacing (`--reemplazo PM_REANUDAR PM_RESUME`, case not mattering) in one large "
           "file: a copy of the 1 GiB file, and a 3 GiB file made of three copies of it:", "",
           "| file | MiB | seconds | peak RSS MiB |", "|---|---:|---:|---:|"]
    for l in open(memoria_reemplazo_tsv):
        nombre, mib, segundos, rss = l.split()
        md.append(f"| {nombre} | {mib} | {float(segundos):.2f} | {int(rss) / 1024:.0f} |")
memoria_lineas_tsv = os.path.join(carpeta, "memoria_lineas.tsv")
if os.path.exists(memoria_lineas_tsv):
    segundos, rss, bytes_salida = open(memoria_lineas_tsv).read().split()
    md += ["", f"Finding \"aguja\" in a 1 GiB file of 20,000,000 lines, each of which holds it (`tesmivar-bench`, "
           f"{int(bytes_salida) / 2**20:.0f} MiB of output to a pipe): {float(segundos):.2f} s, peak RSS "
           f"{int(rss) / 1024:.0f} MiB, {int(rss) * 1024 / 20e6:.1f} bytes per line number held."]
ventana_tsv = os.path.join(carpeta, "ventana.tsv")
arranque_json = os.path.join(carpeta, "arranque.json")
ventana = []
if os.path.exists(ventana_tsv):
    ventana = [l.rstrip("\n").split("\t") for l in open(ventana_tsv) if l.strip()]
    md += ["", "The window (`tesmivar-bench-ventana`, offscreen, 1280×900, on all the cores): from the press on "
           "BUSCAR to the report laid out and painted, beside the same pass without a window and the pass with the "
           "window's progress counters, medians of the rounds, each round timing the three side by side:", "",
           "| search | entries | line numbers | bytes per number | pass s | with progress s | window s | "
           "window / pass | progress / pass |", "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for caso, entradas, numeros, por_numero, sola, progreso, en_ventana in ventana:
        md.append(f"| {caso} | {entradas} | {numeros} | {por_numero} | {sola} | {progreso} | {en_ventana} | "
                  f"{float(en_ventana) / float(sola):.2f} | {float(progreso) / float(sola):.3f} |")
arranque = None
if os.path.exists(arranque_json):
    arranque = json.load(open(arranque_json))["results"][0]["median"]
    md += ["", f"From the program's start to its first painted form (`tesmivar-bench-ventana --arranque`, "
           f"offscreen, median of 15): {arranque * 1000:.0f} ms."]

# The targets, checked row by row and on each number of cores. Every search ahead of the fastest
# correct peer at its best by a sixth or more; on the kernel tree, a rare needle within half as
# much again as the floor on every number of cores, and never slower with more of them; files
# that are one line in bounded memory; the files whose text is not plain UTF-8
# (a legacy page, UTF-16) and a text above ASCII without case within three times the floor;
# nothing slower than before.
una_linea = ("disperso", "larga")
objetivos = []
for (corpus, caso), pn in datos.items():
    if caso in ("read all", "escala"):
        continue
    if caso.startswith("replace"):
        v = pn[max(pn)]
        t = v["tesmivar"][0]
        # Durable, and still well ahead of tools that never flush; the flushes cheap beside the
        # pass; a few files no slower than before, within the noise of these shared machines.
        if caso == "replace return":
            objetivos.append((f"{corpus} {caso}: ≤ 0.5 × grep + sed", t / v["grep -l + sed -i"][0], 0.5))
            if "tesmivar sin volcar" in v:
                objetivos.append((f"{corpus} {caso}: ≤ 2.0 × no flush", t / v["tesmivar sin volcar"][0], 2.0))
        elif "cp + sync" in v:
            objetivos.append((f"{corpus} {caso}: ≤ 1.5 × cp + sync", t / v["cp + sync"][0], 1.5))
        elif "tesmivar anterior" in v:
            objetivos.append((f"{corpus} {caso}: ≤ 1.10 × before", t / v["tesmivar anterior"][0], 1.10))
        continue
    for n, v in pn.items():
        if "tesmivar" not in v:
            continue
        t, lineas, rss_t = v["tesmivar"]
        donde = f"{corpus} {caso}, {nucleos_txt(n)}"
        mejor = mas_rapido_correcto(v)
        if mejor:
            objetivos.append((f"{donde}: ≤ 0.85 × fastest correct peer", t / mejor[1], 0.85))
        if "tesmivar anterior" in v:
            # Within the noise of these shared machines: a tenth.
            objetivos.append((f"{donde}: ≤ 1.10 × before", t / v["tesmivar anterior"][0], 1.10))
        if corpus in una_linea:
            objetivos.append((f"{donde}: peak RSS ≤ 64 MiB", rss_t, 64.0))
        aguja = caso.split(" ", 1)[1]
        if (corpus in ("big1252", "big16") or (corpus == "big" and caso.startswith("ci") and not aguja.isascii())) \
                and (corpus, n) in piso:
            objetivos.append((f"{donde}: ≤ 3.0 × floor", t / piso[(corpus, n)], 3.0))
        utf8 = datos.get(("big", caso), {}).get(n, {})
        if corpus == "big1252" and "tesmivar" in utf8:
            objetivos.append((f"{donde}: ≤ 1.5 × big (UTF-8)", t / utf8["tesmivar"][0], 1.5))
        if corpus == "big":
            if caso.endswith("PM_RESUME") and (corpus, n) in piso:
                objetivos.append((f"{donde}: ≤ 2.0 × floor", t / piso[(corpus, n)], 2.0))
            objetivos.append((f"{donde}: peak RSS ≤ 64 MiB", rss_t, 64.0))
antes = None
for n in sorted(escala):
    v = escala[n]
    if "tesmivar" not in v:
        continue
    t = v["tesmivar"][0]
    objetivos.append((f"linux escala, {nucleos_txt(n)}: ≤ 1.5 × floor", t / v["floor"][0], 1.5))
    if antes is not None:
        # Within the noise of these shared machines: a twentieth.
        objetivos.append((f"linux escala, {nucleos_txt(n)}: ≤ 1.05 × on fewer cores", t / antes, 1.05))
    antes = t
# The window: no slower than the pass by more than a quarter, progress nearly free, the form
# painted at once, and a few bytes per line number.
for caso, _, _, por_numero, sola, progreso, en_ventana in ventana:
    objetivos.append((f"window, {caso}: ≤ 1.25 × the pass", float(en_ventana) / float(sola), 1.25))
    objetivos.append((f"window, {caso}: progress ≤ 1.02 × the pass", float(progreso) / float(sola), 1.02))
    objetivos.append((f"window, {caso}: ≤ 4 bytes per line number", float(por_numero), 4.0))
if arranque is not None:
    objetivos.append(("window: start to painted form ≤ 150 ms", arranque * 1000, 150.0))
md += ["", "## Targets", "", "| target | measured | met |", "|---|---:|---|"]
md += [f"| {n} | {m:.2f} | {'yes' if m <= lim else '**no**'} |" for n, m, lim in objetivos]
fallidos = [n for n, m, lim in objetivos if m > lim]
if fallidos:
    md += ["", "Missed in this run: " + "; ".join(fallidos) + "."]
open(os.path.join(docs, "benchmarks.md"), "w").write("\n".join(md) + "\n")

# A run of the replacing or window cases alone has no searches to chart.
if not grafico:
    sys.exit(0)
datos_png = os.path.join(carpeta, "grafico.dat")
with open(datos_png, "w") as f:
    for nombre, tiempos in grafico:
        f.write(f"\"{nombre}\" " + " ".join(str(x) for x in tiempos) + "\n")
series = []
for i, n in enumerate(cuentas):
    ultimo = i == len(cuentas) - 1
    series += [(f"tesmivar, {nucleos_txt(n)}", "#007bff" if ultimo else "#80bdff"),
               (f"{rg_nuevo}, {nucleos_txt(n)}", "#666666" if ultimo else "#aaaaaa")]
series.append((f"GNU grep, {nucleos_txt(cuentas[0])}", "#dddddd"))
columnas = ", ".join(
    (f"'{datos_png}' using {k + 2}:xtic(1)" if k == 0 else f"'' using {k + 2}") + f" title '{t}' lc rgb '{c}'"
    for k, (t, c) in enumerate(series))
subprocess.run(["gnuplot"], input=f"""
set terminal pngcairo noenhanced size 1600,700 font 'Liberation Sans,10'
set output '{os.path.join(docs, 'benchmarks.png')}'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.9 border -1
set ylabel 'seconds (median, log scale)'
set logscale y
set yrange [0.01:*]
set bmargin 8
set rmargin 10
set xtics rotate by -35
set key top left
set grid ytics
plot {columnas}
""", text=True, check=True)
