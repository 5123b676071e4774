#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
# SPDX-License-Identifier: GPL-3.0-or-later

"""The notices owed by a program linked with a static Qt.

  avisos_terceros.py escribir ARBOL COMPILADAS DESTINO
      Writes into DESTINO one text per third-party component that went into the Qt build: its
      name, version, license, copyright and the license texts, as Qt's source tree ARBOL records
      them in its qt_attribution.json files. COMPILADAS lists, one per line and relative to ARBOL,
      every file some object of the build was compiled from (headers and included sources too);
      a component counts when one of its files is among them. Also writes the notices of the
      compiler's libraries linked into the program, from their Debian packages.

  avisos_terceros.py comprobar LIB DESTINO
      Fails, naming it, if a third-party static library of the Qt build in LIB
      (libQt6Bundled*.a) has no notice in DESTINO.
"""

import glob
import json
import os
import re
import sys

# The compiler's libraries that the program links statically, and the Debian package whose
# copyright file holds their license: winpthreads and the mingw-w64 runtime; libgcc and libstdc++
# under the GCC Runtime Library Exception.
AVISOS_DEL_COMPILADOR = {
    "mingw-w64-runtime": "/usr/share/doc/mingw-w64-x86-64-dev/copyright",
    "gcc-runtime": "/usr/share/doc/gcc-mingw-w64-base/copyright",
}


def componentes(arbol):
    """Every component of Qt's source tree: (folder of its qt_attribution.json, entry)."""
    for archivo in sorted(glob.glob(os.path.join(arbol, "**", "qt_attribution.json"), recursive=True)):
        with open(archivo, encoding="utf-8") as f:
            # Qt's own files carry line breaks inside strings, which its reader accepts.
            datos = json.loads(f.read(), strict=False)
        for entrada in datos if isinstance(datos, list) else [datos]:
            yield os.path.relpath(os.path.dirname(archivo), arbol), entrada


def partes(carpeta, entrada):
    """The files or folders of the tree that make up a component, relative to the tree."""
    if "Files" in entrada:
        nombres = re.split(r"[\s,]+", entrada["Files"].strip())
    elif "Path" in entrada:
        nombres = [entrada["Path"]]
    else:
        nombres = ["."]
    return [os.path.normpath(os.path.join(carpeta, n)) for n in nombres if n]


def compilado(partes_del_componente, compiladas):
    return any(f == p or f.startswith(p + "/") or p == "." for p in partes_del_componente for f in compiladas)


def texto_del_aviso(arbol, carpeta, entrada):
    lineas = [entrada.get("Name", entrada["Id"])]
    for campo, titulo in (("Version", "Versión"), ("Homepage", "Sitio"), ("QtUsage", "Uso en Qt"),
                          ("License", "Licencia"), ("LicenseId", "SPDX")):
        if entrada.get(campo):
            lineas.append(f"{titulo}: {entrada[campo]}")
    if entrada.get("Copyright"):
        derechos = entrada["Copyright"]
        lineas += ["", ("\n".join(derechos) if isinstance(derechos, list) else derechos).strip()]
    if entrada.get("CopyrightFile"):
        with open(os.path.join(arbol, carpeta, entrada["CopyrightFile"]), encoding="utf-8", errors="replace") as f:
            lineas += ["", f.read().strip()]
    licencias = entrada.get("LicenseFiles") or ([entrada["LicenseFile"]] if entrada.get("LicenseFile") else [])
    for licencia in licencias:
        with open(os.path.join(arbol, carpeta, licencia), encoding="utf-8", errors="replace") as f:
            lineas += ["", "-" * 72, "", f.read().strip()]
    return "\n".join(lineas) + "\n"


def escribir(arbol, lista_compiladas, destino):
    with open(lista_compiladas, encoding="utf-8") as f:
        compiladas = [os.path.normpath(l.strip()) for l in f if l.strip()]
    os.makedirs(destino, exist_ok=True)
    escritos = []
    for carpeta, entrada in componentes(arbol):
        if not compilado(partes(carpeta, entrada), compiladas):
            continue
        nombre = f"{entrada['Id']}.txt"
        # Two components under one name keep a file each.
        while nombre in escritos:
            nombre = nombre[:-len(".txt")] + "-otro.txt"
        with open(os.path.join(destino, nombre), "w", encoding="utf-8") as f:
            f.write(texto_del_aviso(arbol, carpeta, entrada))
        escritos.append(nombre)
    for nombre, origen in AVISOS_DEL_COMPILADOR.items():
        with open(origen, encoding="utf-8") as f, open(os.path.join(destino, nombre + ".txt"), "w", encoding="utf-8") as g:
            g.write(f.read())
        escritos.append(nombre + ".txt")
    print("\n".join(escritos))


def comprobar(lib, destino):
    avisos = {os.path.splitext(n)[0].lower() for n in os.listdir(destino)}
    faltan = []
    for biblioteca in sorted(glob.glob(os.path.join(lib, "libQt6Bundled*.a"))):
        # libQt6BundledHarfbuzz.a is the component harfbuzz-ng, libQt6BundledPcre2.a pcre2.
        nombre = os.path.basename(biblioteca)[len("libQt6Bundled"):-len(".a")].lower()
        if not any(a == nombre or a.startswith(nombre + "-") for a in avisos):
            faltan.append(os.path.basename(biblioteca))
    if faltan:
        print("sin aviso en licencias/: " + ", ".join(faltan), file=sys.stderr)
        return 1
    return 0


def main(argv):
    if len(argv) == 5 and argv[1] == "escribir":
        escribir(argv[2], argv[3], argv[4])
        return 0
    if len(argv) == 4 and argv[1] == "comprobar":
        return comprobar(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
