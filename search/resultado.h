// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// One file that holds the search text. `archivo` is the path relative to the searched
// directory, UTF-8, in the platform's path syntax; each byte of a name that is not UTF-8 is
// shown as its Windows-1252 character, as in the files. `lineas` counts from 1, ascending, each
// line once, and always describes the file as it was before the pass replaced anything.
// `reescritura` says what became of the rewrite of that file: a file whose rewrite failed keeps its entry, and says why.

#include "numeros_de_linea.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class Reescritura : std::uint8_t {
    // The pass did not replace.
    no_pedida,
    hecha,
    disco_lleno,
    sin_permiso,
    solo_lectura,
    // The file on disk is no longer the one that was searched (written, replaced or grown since).
    archivo_cambiado,
    archivo_desaparecido,
    // Another program holds the file open and lets nobody replace it (Windows).
    archivo_en_uso,
    memoria_insuficiente,
    // Any other failure of the system while writing (an I/O error, a refused rename).
    error_de_escritura,
    // Refused before anything was written: a file with a NUL byte and no UTF-16 mark, whose
    // bytes may be located by offset...
    archivo_binario,
    // ... and a Windows-1252 file, when the replacement holds a character it cannot hold.
    no_representable,
    // ... and a file whose bytes outside valid UTF-8 read as Windows-1252 (or a UTF-16 file with
    // a lone surrogate), when the replacement's bytes would join a neighbour into another
    // character: read again, the file would not say the old text with the occurrences replaced.
    cambiaria_vecinos,
    // Not rewritten because its bytes would not change: the file keeps its identity and times.
    // The replacement equals every occurrence it replaces (no note)...
    sin_cambios,
    // ... or the line test matched text that is only part of another character ("i" in "İ"
    // without case), which the replacement leaves whole.
    solo_dentro_de_caracter,
};

// Why a regular file could not be read.
enum class Ilegible : std::uint8_t {
    sin_permiso,
    // Another program holds it and lets nobody read it (Windows).
    en_uso,
    // Gone between the listing and the opening.
    desaparecido,
    demasiados_abiertos,
    no_se_pudo_abrir,
    // Opened, but a read failed.
    error_al_leer,
};

// A regular file that the pass could not read, and why. A dangling link, a pipe or a name the
// rules skip is no such file.
struct ArchivoIlegible {
    std::string archivo;
    Ilegible motivo;

    friend bool operator==(const ArchivoIlegible&, const ArchivoIlegible&) = default;
};

// A file rewritten in place whose rewrite was cut short (killed, or the machine stopped), found by
// its journal: `restaurado` when its old bytes were put back, false when they could not be.
struct ArchivoRestaurado {
    std::string archivo;
    bool restaurado = false;

    friend bool operator==(const ArchivoRestaurado&, const ArchivoRestaurado&) = default;
};

struct Resultado {
    std::string archivo;
    Lineas lineas;
    Reescritura reescritura = Reescritura::no_pedida;

    friend bool operator==(const Resultado&, const Resultado&) = default;
};
