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
// - A failure that concerns one file (cannot be opened or read, vanished, not a regular file, any
//   exception but running out of memory while it is searched) drops that file, and a regular
//   file that could not be read is told in `EntornoPasada::ilegibles`; a failed rewrite (any
//   exception while it is made included) keeps its entry, whose `desenlace` says why. When
//   replacing, every entry tells what became of its file's rewrite, the same under every name of
//   one file. A root that does not exist ends the pass with an exception.
// - The files are read on several threads, but the entries, their order and what is written
//   are those of a one-thread pass; no thread outlives the call.

#include "criterios.h"
#include "escritura/reescritura.h"
#include "lectura/lector_bloques.h"
#include "pasada/progreso.h"
#include "resultado.h"

#include <string>
#include <vector>

// What a pass may be given besides its criteria: tests pass failing or slow system operations,
// the benchmark driver collects statistics or forces one thread, the window follows its progress.
struct EntornoPasada {
    // Every call to the system that a test makes fail or wait: the walk's, the reading's, the
    // threads' and the rewrite's.
    const OperacionesDelSistema* operaciones = &operaciones_del_sistema();
    Estadisticas* estadisticas = nullptr;
    // 0 lets the pass choose.
    unsigned hilos = 0;
    // Buffer and piece sizes of the reading.
    TamanosLectura lectura;
    // False reads every file on its own, as where the system offers no batched reading.
    bool por_lotes = true;
    ProgresoPasada* progreso = nullptr;
};

// Runs one pass and says what it found. Bytes of `texto_buscar` that are not UTF-8 are read as in
// the files; an empty text examines nothing and gives no entries. Throws `PasadaDetenida` when asked to stop through
// `EntornoPasada::progreso` before any rewrite began, and whatever ends the pass as a whole (a
// root that does not exist, memory that ran out, no thread that would start).
InformeDePasada ejecutar_pasada(const Criterios& criterios, const EntornoPasada& entorno = {});

// The mode label of a pass run with these criteria: "Reemplazo activo" when replacing,
// else "Sensible a Mayús/Minús" when case matters, else "Insensible".
std::string elegir_modo(const Criterios& criterios);
