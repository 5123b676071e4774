// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// One file that holds the search text. `archivo` is the path relative to the searched
// directory, UTF-8, in the platform's path syntax; each byte of a name that is not UTF-8 is
// shown as its Windows-1252 character, as in the files. `lineas` counts from 1, ascending, each
// line once, and always describes the file as it was before the pass replaced anything.
// `desenlace` says what became of the rewrite of that file: a file whose rewrite failed keeps its entry, and says why.

#include "numeros_de_linea.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What became of a file's rewrite: done, or why the file keeps its old bytes.
enum class Desenlace : std::uint8_t {
    // The pass did not replace.
    no_pedida,
    hecha,
    disco_lleno,
    sin_permiso,
    solo_lectura,
    // The file on disk is no longer the one that was searched (written, replaced or grown since).
    archivo_cambiado,
    // Changed, and the file another program put in its place meanwhile could not be put back: the
    // new content stands there, and that program's file beside it, named as `nombre_apartado`
    // (escritura/nombre_temporal.h) says.
    archivo_cambiado_y_apartado,
    archivo_desaparecido,
    // Another program holds the file open and lets nobody replace it (Windows).
    archivo_en_uso,
    memoria_insuficiente,
    // Any other failure of the system while writing (an I/O error, a refused rename).
    error_de_escritura,
    // The name is a link that another user made, to a file that is neither theirs nor this
    // user's: following it would let them choose what this pass writes.
    enlace_ajeno,
    // The file may be written, but its folder takes no new file beside it, which the rewrite needs.
    carpeta_sin_archivos_nuevos,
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
    // A link that leads nowhere, or back to itself.
    enlace_roto,
    // A file whose content is only in the cloud (Windows' files on demand): not downloaded.
    solo_en_la_nube,
    // Opened, but a read failed.
    error_al_leer,
};

// A file or a folder that the pass could not read, and why; a link that leads nowhere among them.
// A pipe or a name the rules skip is no such entry.
struct EntradaIlegible {
    std::string archivo;
    Ilegible motivo;

    friend bool operator==(const EntradaIlegible&, const EntradaIlegible&) = default;
};

// What a pass did with a journal it found beside a file rewritten in place (escritura/diario.h).
// Only the last three are told.
enum class Restauracion : std::uint8_t {
    // Not a journal this program can prove it wrote for that file: a file like any other.
    no_es_diario,
    // Another rewrite holds it right now.
    en_uso,
    // The file holds the whole old or the whole new content: the journal was simply removed.
    quitada,
    // The file held what a rewrite cut short leaves: its old bytes are back, the journal gone.
    hecha,
    // They could not be written back: the journal stays, for a later pass.
    fallida,
    // The file changed after the rewrite was cut short (or is gone): it is left as it is, and the
    // journal stays.
    archivo_cambiado,
    // Not a journal: a temporary file that a rewrite cut short left, removed.
    temporal_quitado,
};

// What a rewrite cut short (killed, or the machine stopped) left beside a file: the file rewritten
// in place, found by its journal, or a temporary file (`archivo` then empty), both relative to the
// root, and what the pass did.
struct ArchivoRestaurado {
    std::string archivo;
    std::string propio;
    Restauracion desenlace = Restauracion::hecha;

    friend bool operator==(const ArchivoRestaurado&, const ArchivoRestaurado&) = default;
};

struct Resultado {
    std::string archivo;
    Lineas lineas;
    Desenlace desenlace = Desenlace::no_pedida;

    friend bool operator==(const Resultado&, const Resultado&) = default;
};

// What a pass gives, each list in walk order: the entries of the files that hold the text, the
// files it could not read, the folders it could not open or list (each ending in the platform's
// separator), and what an earlier rewrite cut short had left, which it put back or told.
struct InformeDePasada {
    std::vector<Resultado> resultados;
    std::vector<EntradaIlegible> ilegibles;
    std::vector<EntradaIlegible> carpetas_ilegibles;
    std::vector<ArchivoRestaurado> restaurados;
};
