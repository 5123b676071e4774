// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reading files as the pass sees them: UTF-8 in which every byte that is not part of a
// well-formed sequence is dropped (overlong forms, surrogates and values past U+10FFFF are
// ill-formed; no U+FFFD is put in their place), a BOM kept as an ordinary U+FEFF, and lines
// ending at LF, CR LF or a lone CR. A caller that keeps the bytes of a file (the rewrite)
// must not assume that decoding and encoding again gives the same bytes back.

#include "sistema_archivos.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Length of the well-formed sequence that starts `bytes`, or 0 when its first byte starts none.
// Example: "\xC3\xA9x" gives 2, "\xC0\x80" (overlong) gives 0, "\xED\xA0\x80" (surrogate) gives 0.
std::size_t longitud_secuencia_utf8(std::string_view bytes);

// Length of the character whose first byte is `primero`, in text known to be valid UTF-8.
inline std::size_t largo_caracter(unsigned char primero)
{
    return primero < 0x80 ? 1 : primero < 0xE0 ? 2 : primero < 0xF0 ? 3 : 4;
}

// The UTF-8 bytes of the code point `c` (a scalar value).
std::string codificar_utf8(char32_t c);

// True when every byte of `bytes` belongs to a well-formed sequence.
bool es_utf8_valido(std::string_view bytes);

// True when `bytes` holds no byte of 0x80 or above.
bool es_ascii(std::string_view bytes);

// Appends to `destino` the well-formed sequences of `bytes`, in order, dropping every other byte.
// Example: "a\xFF" "b\xE2\x82" "c" gives "abc".
void decodificar_utf8(std::string_view bytes, std::string& destino);

// As decodificar_utf8, and also appends to `origen`, for each byte appended to `destino`, its
// offset in `bytes`. Lets a caller map decoded text back to the file.
void decodificar_utf8_con_origen(std::string_view bytes, std::string& destino, std::vector<std::size_t>& origen);

// The whole text of a file as the pass reads it: decoded, each line end turned into one LF.
// Example: "a\r\nb\rc\n" gives "a\nb\nc\n".
std::string texto_normalizado(std::string_view bytes);

// Position of the first CR or LF in `bytes`, or bytes.size() when there is none.
std::size_t buscar_fin_de_linea(std::string_view bytes);

// How many bytes the line end that starts at `bytes[i]` (a CR or an LF) takes. The only place
// that decides what ends a line: an LF is one byte; a CR takes with it the LF that follows it,
// once the bytes that decoding drops between the two are passed over, so that the decoded text
// holds one CR LF. When the bytes run out after a CR before that is known and `hay_mas` (more
// of the file is still to come), nothing: the caller must read on before it can tell.
// Example: "\r\n" gives 2, "\r\xFF\n" gives 3, "\rx" and "\r\xFFx" give 1, "\r\xFF" gives
// nothing when more is to come and 1 at the end of the file.
std::optional<std::size_t> largo_fin_de_linea(std::string_view bytes, std::size_t i, bool hay_mas = false);

// The same decision for the bytes that follow a CR: how many of them belong to its line end (0,
// or up to and including the LF), or nothing while `hay_mas` and it cannot be told yet.
std::optional<std::size_t> largo_tras_cr(std::string_view despues, bool hay_mas);

// Number of line ends in `bytes`: each LF, each CR LF and each lone CR counts once. A CR that is
// the last byte counts as a line end.
std::size_t contar_fines_de_linea(std::string_view bytes);

// The sizes that shape the reading of a file. Tests make them tiny, so that every edge between
// buffers and pieces is crossed many times.
struct TamanosLectura {
    // A reader's buffer starts at this size...
    std::size_t bloque_inicial = std::size_t(256) << 10;
    // ... and grows to hold the longest line up to this size; a longer line comes in pieces.
    // By default it does not grow: a long line costs no more in pieces, and a buffer that
    // stays in the cache makes reading a long line three times faster.
    std::size_t limite_de_bloque = std::size_t(256) << 10;
    // A file at least twice this size is searched in pieces of about this size, on several
    // threads at once.
    std::uint64_t tamano_de_trozo = std::uint64_t(32) << 20;
};

// Reads a file descriptor block by block, each block made of whole lines, in a buffer reused
// from block to block. The buffer grows only to hold the longest line, up to
// `limite_de_bloque`, so memory stays bounded by it and not by the file. A line longer than that
// comes as pieces marked `parcial()`, holding no line end and never cutting a sequence that the
// next bytes could complete, and its end starts the next block.
// Every line end is decided as `largo_fin_de_linea` decides it, also across two reads: a block
// never ends between a CR and the LF that belongs to it, and bytes that decoding drops between
// the two, which say nothing, may be left out of the blocks.
class LectorBloques {
public:
    // Reads from offset `desde` of a regular file, `tamano` bytes (the piece's size, or the
    // file's size when it was opened), or to the end of the file when `tamano` is 0.
    // Precondition: 4 <= tamanos.bloque_inicial <= tamanos.limite_de_bloque (std::invalid_argument).
    LectorBloques(std::vector<char>& memoria, std::uint64_t tamano = 0, std::uint64_t desde = 0,
                  const TamanosLectura& tamanos = {});

    // The next block of whole lines. Every line of the block ends with its line end except,
    // in the file's last block, a last line without one. An empty optional at the end of the
    // file; throws nothing: a read error sets `error()` and ends the blocks.
    std::optional<std::string_view> siguiente(ManejoNativo archivo);

    // True when the block last returned is the file's last one.
    bool final() const { return es_final; }
    // True when the block last returned is a piece of a line, with no line end in it.
    bool parcial() const { return es_parcial; }
    bool error() const { return fallo; }
    std::uint64_t bytes_leidos() const { return leidos; }

private:
    // Reads until the buffer is full or the file ends, so that a block knows whether it is the last.
    bool llenar(ManejoNativo archivo);
    // After a block that ended in a CR whose line end was still open: drops what belongs to that
    // line end from the front of the buffer, once it is known. False while it is not yet.
    bool cerrar_fin_de_linea_abierto();

    std::vector<char>& memoria;
    std::size_t limite;
    std::size_t inicio = 0;
    std::size_t fin = 0;
    std::uint64_t tamano;
    std::uint64_t desde;
    std::uint64_t leidos = 0;
    bool fin_de_archivo = false;
    bool fallo = false;
    bool tras_cr = false;
    bool es_final = false;
    bool es_parcial = false;
};
