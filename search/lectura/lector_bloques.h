// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The block reader: a file read block by block, each block whole lines of text (texto/), in a
// buffer reused from block to block.

#include "sistema_archivos.h"
#include "texto/codificacion.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The sizes that shape the reading of a file. Tests make them tiny, so that every edge between
// buffers and pieces is crossed many times.
struct TamanosLectura {
    // A reader's buffer starts at this size...
    std::size_t bloque_inicial = std::size_t(256) << 10;
    // ... and grows to hold the longest line up to this size; a longer line comes in pieces.
    // By default it does not grow: a long line costs no more in pieces, and a buffer that
    // stays in the cache makes reading a long line three times faster.
    std::size_t limite_de_bloque = std::size_t(256) << 10;
    // A file at least twice this size is searched in pieces of about this size, or down to a
    // quarter of it with many threads, on several threads at once.
    std::uint64_t tamano_de_trozo = std::uint64_t(32) << 20;
};

// Reads a file descriptor block by block, each block made of whole lines of decoded text, in a
// buffer reused from block to block. The buffer grows only to hold the longest line, up to
// `limite_de_bloque`, so memory stays bounded by it and not by the file. A line longer than that
// comes as pieces marked `parcial()`, holding no line end and never cutting a character, and its
// end starts the next block. A block never ends between a CR and the LF that belongs to it.
// The encoding is told by the file's first bytes when reading starts at offset 0; a piece that
// starts further on is read as `codificacion` says.
class LectorBloques {
public:
    // Reads from offset `desde` of a regular file, `tamano` bytes (the piece's size, or the
    // file's size when it was opened), or to the end of the file when `tamano` is 0.
    // Precondition: 4 <= tamanos.bloque_inicial <= tamanos.limite_de_bloque (std::invalid_argument).
    // With `admite_sin_decodificar`, a block of whole lines of a file without a UTF-16 mark comes
    // as its bytes (`sin_decodificar()` true), for a caller that finds its text in them; with
    // `admite_utf16_sin_decodificar`, one of a UTF-16 file as its code units, the mark left out.
    LectorBloques(std::vector<char>& memoria, std::uint64_t tamano = 0, std::uint64_t desde = 0,
                  const TamanosLectura& tamanos = {}, Codificacion codificacion = Codificacion::utf8,
                  bool admite_sin_decodificar = false, bool admite_utf16_sin_decodificar = false);

    // The next block of whole lines, decoded. Every line of the block ends with its line end
    // except, in the file's last block, a last line without one. An empty optional at the end of
    // the file; throws nothing: a read error sets `error()` and ends the blocks.
    std::optional<std::string_view> siguiente(ManejoNativo archivo);

    // True when the block last returned is the file's last one.
    bool final() const { return es_final; }
    // True when the block last returned is a piece of a line, with no line end in it.
    bool parcial() const { return es_parcial; }
    // True when the block last returned is the file's bytes, false when it is decoded text.
    bool sin_decodificar() const { return ultimo_sin_decodificar; }
    // How the file is read: by its mark, once the first block came; `utf8` stands for any file
    // without a UTF-16 mark.
    Codificacion codificacion() const { return leida; }
    bool error() const { return fallo; }
    // Bytes of the file read so far.
    std::uint64_t bytes_leidos() const { return leidos; }

private:
    // Reads until the buffer is full or the file ends, so that a block knows whether it is the last.
    bool llenar(ManejoNativo archivo);
    // The same for a UTF-16 file: its code units come in through `crudo16` and go into the buffer
    // as UTF-8.
    bool llenar_utf16(ManejoNativo archivo);
    // After the first bytes of a file read from its start: switches to UTF-16 on its mark.
    void decidir_codificacion();
    // The bytes of a block, as text; or as they are, when admitted, for whole lines.
    std::string_view como_texto(std::string_view bloque, bool lineas_enteras);
    // The next piece of a line longer than the largest buffer, `lleno_hasta` bytes of it read.
    std::string_view parte_de_una_linea(std::size_t lleno_hasta);
    // UTF-16 read as code units into the buffer, not decoded.
    bool unidades() const { return es_utf16(leida) && admite_utf16_sin_decodificar; }
    // The buffer as read, a byte or a code unit at a time: where its first line end is, the unit
    // at `i`, and how many bytes a unit takes.
    std::size_t buscar_fin(std::string_view bytes) const;
    char16_t unidad_en(std::size_t i) const;
    std::size_t paso() const { return unidades() ? 2 : 1; }

    std::vector<char>& memoria;
    std::size_t limite;
    std::size_t inicio = 0;
    std::size_t fin = 0;
    std::uint64_t tamano;
    std::uint64_t desde;
    std::uint64_t leidos = 0;
    Codificacion leida;
    bool por_decidir;
    bool admite_sin_decodificar;
    bool admite_utf16_sin_decodificar;
    bool ultimo_sin_decodificar = false;
    bool fin_de_archivo = false;
    bool fallo = false;
    bool tras_cr = false;
    bool es_final = false;
    bool es_parcial = false;
    // UTF-16: bytes read and not yet decoded, and decoded text that did not fit in the buffer yet.
    std::string crudo16;
    std::string pendiente16;
    bool fin_de_crudo = false;
};
