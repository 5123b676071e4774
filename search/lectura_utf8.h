// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reading files as the pass sees them, decided from the bytes alone and the same on every
// system. A file that starts with the mark FF FE or FE FF is UTF-16 (little- or big-endian); the
// mark is not text, and an unpaired surrogate or an odd last byte is kept as a character that
// matches nothing. Any other file is UTF-8 in which every byte outside a well-formed sequence is
// the character Windows-1252 gives it (0x80 is "€", 0xF1 "ñ"; 0x81, 0x8D, 0x8F, 0x90 and 0x9D
// their C1 controls): nothing is dropped, so a Latin-1 page, a Windows-1252 page and a UTF-8 page
// with one pasted legacy line all read as a person sees them, and a UTF-8 mark is an ordinary
// U+FEFF. Lines end at LF, CR LF or a lone CR. A file without a mark is never guessed to be
// UTF-16: its NUL bytes are characters. Valid UTF-8 is passed on as it is, which is the fast path.
//
// Decoded text is UTF-8, except that an unpaired surrogate of a UTF-16 file, or its odd last byte,
// is written as the three bytes a surrogate would take (ED A0..BF xx): no search text, which is
// valid UTF-8, can hold them, so nothing matches across or on them.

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

// How many bytes at the end of `bytes` (0 to 3) start a sequence that the bytes after them could
// still complete. Cutting there changes no decoding.
// Example: "a\xC3" gives 1, "a\xE2\x82" gives 2, "a\xC0" (never a sequence) gives 0.
std::size_t secuencia_cortada(std::string_view bytes);

// How the bytes of a file are read, from its first two bytes.
enum class Codificacion : std::uint8_t { utf8, utf16le, utf16be };

// The encoding that a file starting with `inicio` is read in (a UTF-16 mark, or UTF-8).
Codificacion codificacion_por_marca(std::string_view inicio);

// Length of the byte-order mark that starts a file read in `codificacion`: 2 for UTF-16, else 0
// (a UTF-8 mark is text).
inline std::size_t largo_de_marca(Codificacion codificacion) { return codificacion == Codificacion::utf8 ? 0 : 2; }

// Appends to `destino` the text of `bytes` (no UTF-16 mark): each well-formed sequence as it is,
// every other byte as its Windows-1252 character in UTF-8.
// Example: "a\xF1o" gives "año", "\x80\xC3\xA9" gives "€é".
void decodificar_bytes(std::string_view bytes, std::string& destino);

// Appends to `destino` the UTF-8 of the UTF-16 code units in `bytes` (no mark). Returns how many
// bytes it took: all when `final`; otherwise a last high surrogate or odd byte waits for more.
std::size_t decodificar_utf16(std::string_view bytes, bool big_endian, bool final, std::string& destino);

// The character that Windows-1252 gives the byte `b`, as a code point.
char32_t caracter_windows_1252(unsigned char b);

// The byte that stands for `c` in Windows-1252, or nothing when the encoding cannot hold it.
std::optional<unsigned char> byte_windows_1252(char32_t c);

// Decodes `bytes` of a file read in `codificacion` as the replacement needs it: appends the text
// to `destino` with every line end (LF, CR LF, lone CR) as one LF, and for each byte appended the
// offset in `bytes` where its character (or line end) starts. Returns how many bytes it decoded:
// all when `final`; otherwise a sequence or code unit that more bytes could complete, or a CR that
// an LF may follow, waits. `bytes` must start on a character.
// Example: "a\r\n\xF1" gives "a\nñ" with offsets 0, 1, 3, 3.
std::size_t decodificar_con_origen(std::string_view bytes, Codificacion codificacion, bool final, std::string& destino,
                                   std::vector<std::uint32_t>& origen);

// Position of the first CR or LF in `bytes`, or bytes.size() when there is none.
std::size_t buscar_fin_de_linea(std::string_view bytes);

// How many bytes the line end that starts at `bytes[i]` (a CR or an LF) takes: an LF is one
// byte; a CR takes with it an LF right after it. When the bytes run out after a CR and `hay_mas`
// (more of the file is still to come), nothing: the caller must read on before it can tell.
// Example: "\r\n" gives 2, "\rx" gives 1, "\r" gives nothing when more is to come and 1 at the end.
std::optional<std::size_t> largo_fin_de_linea(std::string_view bytes, std::size_t i, bool hay_mas = false);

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
    // With `sin_decodificar`, a block of whole lines of a file without a UTF-16 mark comes as its
    // bytes (`decodificado()` false), for a caller that finds its text in them.
    LectorBloques(std::vector<char>& memoria, std::uint64_t tamano = 0, std::uint64_t desde = 0,
                  const TamanosLectura& tamanos = {}, Codificacion codificacion = Codificacion::utf8,
                  bool sin_decodificar = false);

    // The next block of whole lines, decoded. Every line of the block ends with its line end
    // except, in the file's last block, a last line without one. An empty optional at the end of
    // the file; throws nothing: a read error sets `error()` and ends the blocks.
    std::optional<std::string_view> siguiente(ManejoNativo archivo);

    // True when the block last returned is the file's last one.
    bool final() const { return es_final; }
    // True when the block last returned is a piece of a line, with no line end in it.
    bool parcial() const { return es_parcial; }
    // True when the block last returned is decoded text, false when it is the file's bytes.
    bool decodificado() const { return !en_bruto; }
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
    // The raw bytes of a block, as text; or as they are, `sin_decodificar`, for whole lines.
    std::string_view como_texto(std::string_view bloque, bool lineas_enteras);

    std::vector<char>& memoria;
    std::size_t limite;
    std::size_t inicio = 0;
    std::size_t fin = 0;
    std::uint64_t tamano;
    std::uint64_t desde;
    std::uint64_t leidos = 0;
    Codificacion codificacion;
    bool por_decidir;
    bool sin_decodificar;
    bool en_bruto = false;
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
