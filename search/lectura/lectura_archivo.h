// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Searching one open file, or one piece of it, for the lines that hold the search text: the
// driver between the block reader (lector_bloques.h), which decides where lines end, and the
// matcher (coincidencia.h), which only looks inside buffers. Lines are counted here.

#include "coincidencia.h"
#include "lectura/lector_bloques.h"
#include "numeros_de_linea.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// A stretch of a file that starts at the start of a line: the whole file, or one of the pieces
// a large file is cut into at line ends so that several threads can search it at once.
struct Trozo {
    std::uint64_t desde = 0;
    // 0: up to the end of the file.
    std::uint64_t tamano = 0;
    // The file's last piece: lines after its last match need not be counted.
    bool ultimo = true;
    // How a piece that does not start the file is read; the first piece tells by the file's mark.
    Codificacion codificacion = Codificacion::utf8;
};

struct BusquedaEnTrozo {
    Lineas lineas;
    // Line ends in the piece, counted only in a piece that is not the last.
    std::uint64_t fines_de_linea = 0;
    std::uint64_t bytes_leidos = 0;
    bool fallo = false;
};

// Numbers of the lines of `trozo` of the open regular file `archivo` that hold the text,
// counted from 1 at the start of the piece, reading it block by block into `memoria` (reused
// between files). Only reads: several pieces of one file can be searched at once.
// `avance`, when given, grows by the bytes read as they are read, for a progress shown meanwhile.
BusquedaEnTrozo buscar_en_trozo(const Patron& patron, ManejoNativo archivo, const Trozo& trozo, std::vector<char>& memoria,
                                const TamanosLectura& tamanos = {}, std::atomic<std::uint64_t>* avance = nullptr);

// The same for a whole file already in memory, as `buscar_en_trozo` would find it when the file
// fits in the reader's first buffer.
BusquedaEnTrozo buscar_en_contenido(const Patron& patron, std::string_view contenido);

// Cuts a file of `tamano` bytes read in `codificacion` into pieces of about `tamano_de_trozo`
// (not 0) that each start right after an LF (in UTF-16, an LF code unit), so that no line, line
// end or character is split. A stretch with no LF near a cut stays in one piece. A read error
// leaves the rest in the last piece.
std::vector<Trozo> trocear(ManejoNativo archivo, std::uint64_t tamano, std::uint64_t tamano_de_trozo,
                           Codificacion codificacion = Codificacion::utf8);

// The lines of a whole file from those of its pieces, in order, taken out of them; nothing when a
// piece could not be read.
std::optional<Lineas> unir_trozos(std::vector<BusquedaEnTrozo>& trozos);
