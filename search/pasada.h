// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// One search-and-replace pass over a directory tree. The pass lists the tree (recorrido.h),
// finds in each selected file the lines that hold the search text (coincidencia.h) and, when
// replacing, rewrites each such file (reemplazo.h, reescritura.h). It returns the result
// entries; it draws nothing and reports nothing else.
//
// Rules a caller relies on:
// - Every line number describes a file as it was before this pass replaced anything, and a
//   file reached under several names (links, hard links) is listed under each name and
//   rewritten once.
// - A failure that concerns one file (cannot be opened or read, vanished, not a regular file)
//   drops that file; a failed rewrite keeps its entry, whose `reescritura` says why. When
//   replacing, every entry tells what became of its file's rewrite, the same under every name of
//   one file. A root that does not exist ends the pass with an exception.
// - The files are read on several threads, but the entries, their order and what is written
//   are those of a one-thread pass; no thread outlives the call.

#include "criterios.h"
#include "lectura_utf8.h"
#include "reescritura.h"
#include "resultado.h"

#include <cstdint>
#include <string>
#include <vector>

struct Estadisticas {
    std::uint64_t archivos_examinados = 0;
    std::uint64_t bytes_leidos = 0;
};

// What a pass may be given besides its criteria: tests pass failing operations, the benchmark
// driver collects statistics or forces one thread.
struct EntornoPasada {
    const OperacionesEscritura* operaciones = &operaciones_del_sistema();
    Estadisticas* estadisticas = nullptr;
    // 0 lets the pass choose.
    unsigned hilos = 0;
    // Buffer and piece sizes of the reading.
    TamanosLectura lectura;
    // False reads every file on its own, as where the system offers no batched reading.
    bool por_lotes = true;
};

// Runs one pass. Bytes of `texto_buscar` that are not UTF-8 are read as in the files; an empty
// text examines nothing and gives no entries.
std::vector<Resultado> ejecutar_pasada(const Criterios& criterios, const EntornoPasada& entorno = {});

// The mode label of a pass run with these criteria: "Reemplazo activo" when replacing,
// else "Sensible a Mayús/Minús" when case matters, else "Insensible".
std::string elegir_modo(const Criterios& criterios);
