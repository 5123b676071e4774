#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

"""Turns the rows measured by comparar.sh into docs/benchmarks.md and docs/benchmarks.png.

Rows: corpus, case, tool, median seconds, matching lines, peak RSS MiB (tab separated).
A peer whose number of matching lines differs from Tesmivar's by more than 5 % is marked
wrong and left out of "fastest correct peer" (ugrep does not fold non-ASCII case).
"""
import collections
import json
import os
import platform
import subprocess
import sys

filas_tsv, docs, runs = sys.argv[1], sys.argv[2], sys.argv[3]
filas = [l.rstrip("\n").split("\t") for l in open(filas_tsv) if l.strip()]
datos = collections.OrderedDict()
for corpus, caso, herramienta, mediana, lineas, rss in filas:
    datos.setdefault((corpus, caso), {})[herramienta] = (float(mediana), int(lineas or 0), float(rss))

def correcto(nuestro, suyo):
    return abs(suyo - nuestro) <= 0.05 * max(nuestro, 1)

# A peer timed several ways ("rg[--no-mmap -F]", "grep[sin -F]", ...) counts at its fastest
# correct way, which the table names; its other ways are left out.
ganadora = {}
for clave, v in datos.items():
    nuestras = v["tesmivar"][1] if "tesmivar" in v else None
    for p in sorted({n.split("[")[0] for n in v if "[" in n}):
        formas = {n[len(p) + 1:-1]: x for n, x in v.items() if n.startswith(p + "[")}
        correctas = {f: x for f, x in formas.items() if nuestras is None or correcto(nuestras, x[1])} or formas
        forma, mejor_forma = min(correctas.items(), key=lambda e: e[1][0])
        for f in formas:
            del v[f"{p}[{f}]"]
        v[p] = mejor_forma
        ganadora[(clave, p)] = forma

def salida(orden):
    try:
        return subprocess.run(orden, shell=True, capture_output=True, text=True).stdout.strip()
    except OSError:
        return "?"

cpu = salida("grep -m1 'model name' /proc/cpuinfo | cut -d: -f2").strip()
memoria = salida("free -g | awk '/Mem:/ {print $2}'")
version_ugrep = salida("ugrep --version | head -1 | cut -d' ' -f1-2")
maquina = (f"{os.cpu_count()} cores ({cpu}), {memoria} GiB, {platform.system()} {platform.release()}; "
           f"{salida('rg --version | head -1')}; {salida('grep --version | head -1')}; "
           f"{version_ugrep}; {salida('hyperfine --version')}")

peers = ["rg", "rg -j1", "grep", "ugrep"]
piso = {c: v["floor -j2"][0] for (c, caso), v in datos.items() if caso == "read all"}

md = ["# Benchmarks", "",
      "Produced by `bench/comparar.sh`: Tesmivar's engine (`tesmivar-bench`, the same pass the window runs) "
      "beside the peers, every command timed in the same run, medians of "
      f"{runs} runs after a warm-up, warm page cache. Every search examines every file as text and goes into "
      "subdirectories. *floor*: reading every byte with 2 threads and counting newlines (`bench/floor.cpp`). "
      "ripgrep and grep are each timed every reasonable way: on the folder and, for one file, reading it "
      "(`--no-mmap`, as ripgrep does on a folder: mapping a large file is slower here), with and without `-F`; "
      "each counts at its fastest correct way, named beside the fastest correct peer. "
      "Ratios are Tesmivar's time over the other's: below 1 is faster. ✗: wrong number of matching lines "
      "(more than 5 % off Tesmivar's), left out of the fastest correct peer. *disperso*: a 3 GiB sparse file of "
      "zeros with the text on its last line (one run each after the warm-up: GNU grep takes most of a minute); *larga*: a 100 MiB "
      "line ending in the text. Searching them, ripgrep and grep print the matching line; Tesmivar prints line "
      "numbers. A line is never split between threads, so on these two the pass reads on one thread and the "
      "floor on two. *big1252*: the 1 GiB file written in Windows-1252 (each character it cannot hold as \"?\"), "
      "searched by ripgrep with `--encoding windows-1252` and ugrep with `--encoding=CP1252`; *big16*: the same "
      "text in UTF-16 LE with its byte-order mark, which ripgrep decodes by the mark and ugrep is told "
      "(`--encoding=UTF-16LE`). Their floor reads the file's bytes.", "",
      f"Machine: {maquina}.", "",
      "![Tesmivar, ripgrep and GNU grep, seconds per case](benchmarks.png)", "",
      "| corpus | case | tesmivar s | rg | rg -j1 | grep | ugrep | fastest correct peer | ratio to it | ratio to floor | lines | RSS MiB tesmivar / rg / grep |",
      "|---|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---|"]
grafico = []
for (corpus, caso), v in datos.items():
    if caso == "read all" or caso.startswith("replace") or "tesmivar" not in v:
        continue
    t, nuestras, rss_t = v["tesmivar"]
    celdas, mejor = [], None
    for p in peers:
        if p not in v:
            celdas.append("")
            continue
        s, l, _ = v[p]
        ok = correcto(nuestras, l)
        celdas.append(f"{s:.3f}" + ("" if ok else " ✗"))
        if ok and (mejor is None or s < mejor[1]):
            mejor = (p, s)
    ratio = f"{t / mejor[1]:.2f}" if mejor else ""
    ratio_piso = f"{t / piso[corpus]:.2f}" if corpus in piso else ""
    rss = " / ".join(f"{v[h][2]:.0f}" if h in v else "" for h in ("tesmivar", "rg", "grep"))
    como = f" (`{ganadora[((corpus, caso), mejor[0])]}`)" if mejor and ((corpus, caso), mejor[0]) in ganadora else ""
    md.append(f"| {corpus} | {caso} | {t:.3f} | " + " | ".join(celdas) +
              f" | {mejor[0] + como if mejor else ''} | {ratio} | {ratio_piso} | {nuestras} | {rss} |")
    grafico.append((f"{corpus} {caso}", t, v.get("rg", (0,))[0], v.get("grep", (0,))[0]))

md += ["", "| corpus | floor -j2 s |", "|---|---:|"] + [f"| {c} | {s:.3f} |" for c, s in piso.items()]
reemplazos = [(c, caso, v) for (c, caso), v in datos.items() if caso.startswith("replace")]
volcados_tsv = os.path.join(os.path.dirname(filas_tsv), "volcados.tsv")
volcados = {}
if os.path.exists(volcados_tsv):
    for l in open(volcados_tsv):
        c, caso, herramienta, *n = l.rstrip("\n").split("\t")
        volcados[(c, caso, herramienta)] = " / ".join(n)
if reemplazos:
    md += ["", "Replacing, case-sensitive, each run on a fresh copy (the copy is not timed): of the kernel tree, "
           "of its MAINTAINERS file alone (`--archivo MAINTAINERS`), and of the 1 GiB file. *no flush*: the same "
           "pass with `--sin-volcar`, a benchmark-only switch that turns every flush off; *before*: the engine "
           "of the commit before this work (`T_ANTERIOR`), side by side; *grep + sed*: `grep -rlZF | xargs -0 "
           "sed -i`, which never flushes; *cp + sync*: copying the file and `sync`, the floor of any durable "
           "rewrite of it. Flushes: calls counted by `strace -f -c` in one more run, "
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
antes = [(c, caso, v) for (c, caso), v in datos.items() if "tesmivar anterior" in v and "tesmivar" in v
         and not caso.startswith("replace")]
if antes:
    md += ["", "The same searches with the engine of an earlier commit (`T_ANTERIOR`), "
           "timed side by side in this run:", "",
           "| corpus | case | tesmivar s | before s | ratio |", "|---|---|---:|---:|---:|"]
    for c, caso, v in antes:
        md.append(f"| {c} | {caso} | {v['tesmivar'][0]:.3f} | {v['tesmivar anterior'][0]:.3f} | "
                  f"{v['tesmivar'][0] / v['tesmivar anterior'][0]:.2f} |")
memoria_reemplazo_tsv = os.path.join(os.path.dirname(filas_tsv), "memoria_reemplazo.tsv")
if os.path.exists(memoria_reemplazo_tsv):
    md += ["", "Memory while replacing (`--reemplazo PM_REANUDAR PM_RESUME`, case not mattering) in one large "
           "file: a copy of the 1 GiB file, and a 3 GiB file made of three copies of it:", "",
           "| file | MiB | seconds | peak RSS MiB |", "|---|---:|---:|---:|"]
    for l in open(memoria_reemplazo_tsv):
        nombre, mib, segundos, rss = l.split()
        md.append(f"| {nombre} | {mib} | {float(segundos):.2f} | {int(rss) / 1024:.0f} |")
memoria_lineas_tsv = os.path.join(os.path.dirname(filas_tsv), "memoria_lineas.tsv")
if os.path.exists(memoria_lineas_tsv):
    segundos, rss, bytes_salida = open(memoria_lineas_tsv).read().split()
    md += ["", f"Finding \"aguja\" in a 1 GiB file of 20,000,000 lines, each of which holds it (`tesmivar-bench`, "
           f"{int(bytes_salida) / 2**20:.0f} MiB of output to a pipe): {float(segundos):.2f} s, peak RSS "
           f"{int(rss) / 1024:.0f} MiB, {int(rss) * 1024 / 20e6:.1f} bytes per line number held."]
ventana_tsv = os.path.join(os.path.dirname(filas_tsv), "ventana.tsv")
arranque_json = os.path.join(os.path.dirname(filas_tsv), "arranque.json")
ventana = []
if os.path.exists(ventana_tsv):
    ventana = [l.rstrip("\n").split("\t") for l in open(ventana_tsv) if l.strip()]
    md += ["", "The window (`tesmivar-bench-ventana`, offscreen, 1280×900): from the press on BUSCAR to the "
           "report laid out and painted, beside the same pass without a window and the pass with the "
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

# The targets, checked row by row. Every search ahead of the fastest correct peer at its best by
# a sixth or more; rare needles on the trees of small files also ahead of the floor; files that
# are one line in bounded memory; the files whose text is not plain UTF-8 (a legacy page, UTF-16)
# and a text above ASCII without case within three times the floor; nothing slower than before.
raras = ("cs PM_RESUME", "ci PM_RESUME", "ci PIÙ")
una_linea = ("disperso", "larga")
objetivos = []
for (corpus, caso), v in datos.items():
    if "tesmivar" not in v or caso == "read all":
        continue
    t, lineas, rss_t = v["tesmivar"]
    if caso.startswith("replace"):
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
    correctos = [v[p][0] for p in peers if p in v and correcto(lineas, v[p][1])]
    if correctos:
        objetivos.append((f"{corpus} {caso}: ≤ 0.85 × fastest correct peer", t / min(correctos), 0.85))
    if "tesmivar anterior" in v:
        # Within the noise of these shared machines: a tenth.
        objetivos.append((f"{corpus} {caso}: ≤ 1.10 × before", t / v["tesmivar anterior"][0], 1.10))
    if corpus in ("linux", "many") and caso in raras:
        objetivos.append((f"{corpus} {caso}: ≤ 1.0 × floor", t / piso[corpus], 1.0))
    if corpus in una_linea:
        objetivos.append((f"{corpus} {caso}: peak RSS ≤ 64 MiB", rss_t, 64.0))
    aguja = caso.split(" ", 1)[1]
    if corpus in ("big1252", "big16") or (corpus == "big" and caso.startswith("ci") and not aguja.isascii()):
        objetivos.append((f"{corpus} {caso}: ≤ 3.0 × floor", t / piso[corpus], 3.0))
    if corpus == "big1252" and ("big", caso) in datos:
        objetivos.append((f"{corpus} {caso}: ≤ 1.5 × big (UTF-8)", t / datos[("big", caso)]["tesmivar"][0], 1.5))
    if corpus == "big":
        if caso.endswith("PM_RESUME"):
            objetivos.append((f"{corpus} {caso}: ≤ 2.0 × floor", t / piso[corpus], 2.0))
        objetivos.append((f"{corpus} {caso}: peak RSS ≤ 64 MiB", rss_t, 64.0))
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
datos_png = os.path.join(os.path.dirname(filas_tsv), "grafico.dat")
with open(datos_png, "w") as f:
    for nombre, t, rg, gr in grafico:
        f.write(f"\"{nombre}\" {t} {rg} {gr}\n")
subprocess.run(["gnuplot"], input=f"""
set terminal pngcairo noenhanced size 1400,650 font 'Liberation Sans,10'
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
plot '{datos_png}' using 2:xtic(1) title 'tesmivar' lc rgb '#007bff', '' using 3 title 'ripgrep' lc rgb '#999999', '' using 4 title 'GNU grep' lc rgb '#cccccc'
""", text=True, check=True)
