// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a file's bytes say, decided from the bytes alone and the same on every system. A file that
// starts with the mark FF FE or FE FF is UTF-16 (little- or big-endian). Any other file is UTF-8
// in which every byte outside a well-formed sequence is the character Windows-1252 gives it (0x80
// is "€", 0xF1 "ñ"): nothing is dropped, so a Latin-1 page, a Windows-1252 page and a UTF-8 page
// with one pasted legacy line all read as a person sees them. A mark is never text: neither the
// UTF-16 one nor the UTF-8 one (EF BB BF at the start), which is neither found nor replaced, and
// stays as it was. A file without a mark is never guessed to be UTF-16: its NUL bytes are
// characters. Valid UTF-8 is passed on as it is, which is the fast path.
//
// Reading needs only the mark. Writing into a file needs the whole verdict: a replacement is
// written in UTF-16 of the file's order, in UTF-8 in a file that is all valid UTF-8, in
// Windows-1252 in any other; and a file with a NUL byte and no mark is binary, never rewritten
// (images, PDFs and archives locate their bytes by offset). `ExamenDeCodificacion` gives it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The verdict on a file. The first three read alike (by the rule above) and differ in how a
// replacement is written into them.
enum class Codificacion : std::uint8_t { utf8, windows_1252, binario, utf16le, utf16be };

inline bool es_utf16(Codificacion codificacion)
{
    return codificacion == Codificacion::utf16le || codificacion == Codificacion::utf16be;
}

// The encoding a file starting with `inicio` is read in: UTF-16 by its mark, else `utf8`, which
// stands for the rule of files without a mark until the whole file is examined.
Codificacion codificacion_por_marca(std::string_view inicio);

// Length of the byte-order mark that starts a file whose first bytes are `inicio`: 2 for UTF-16,
// 3 for UTF-8, else 0. Example: "\xEF\xBB\xBFa" gives 3, "\xEF\xBB" gives 0.
std::size_t largo_de_marca(std::string_view inicio);

// The most bytes a mark takes: what a reader needs before it can tell.
inline constexpr std::size_t largo_maximo_de_marca = 3;

// Tells, piece by piece, the whole verdict on a file: UTF-16 by its mark; else binary with a NUL
// byte; else UTF-8 when every byte is valid UTF-8; else Windows-1252. A sequence cut by the end of
// a piece is judged with the next one.
class ExamenDeCodificacion {
public:
    void agregar(std::string_view bytes);
    // The verdict on all the pieces given; call once the file ended.
    Codificacion veredicto() const;
    // Whether the pieces given so far already rule out `utf8` as the verdict: a UTF-16 mark, a NUL
    // byte, or a byte outside a well-formed sequence.
    bool descarta_utf8() const { return con_nul || !valido || es_utf16(codificacion_por_marca(inicio)); }
    // Whether the verdict is known whatever bytes may follow: by a UTF-16 mark, or binary by a NUL.
    bool decidido() const { return con_nul || es_utf16(codificacion_por_marca(inicio)); }

private:
    std::string inicio;
    std::string pendiente;
    bool valido = true;
    bool con_nul = false;
};

// Appends to `destino` the text of `bytes` of a file without a mark: each well-formed sequence as
// it is, every other byte as its Windows-1252 character in UTF-8.
// Example: "a\xF1o" gives "año", "\x80\xC3\xA9" gives "€é".
void decodificar_bytes(std::string_view bytes, std::string& destino);

// Reading `bytes` of a file without a UTF-16 mark by the rule of `decodificar_bytes` from their
// start, true when a character starts at `i`: a byte below 0x80 or a lead byte always starts one,
// and a continuation byte does unless a well-formed sequence begun before it takes it in.
// Example: in "\xC3\xB1" offset 1 starts none; in "\xF1\xB1" it does ("ñ±").
bool empieza_caracter_en_bytes(std::string_view bytes, std::size_t i);

// The character that starts at `i` of such bytes: how many bytes it takes there, and its UTF-8 in
// `utf8` (of `largo_utf8` bytes).
std::size_t caracter_en_bytes(std::string_view bytes, std::size_t i, char (&utf8)[4], std::size_t& largo_utf8);

// The text of `bytes` of a file without a UTF-16 mark: `bytes` themselves when they are valid UTF-8,
// else their decoding, made in `reserva`.
std::string_view texto_de_bytes(std::string_view bytes, std::string& reserva);

// A file or folder name as the user reads it: valid UTF-8 as it is; in any other, the three bytes
// of an unpaired surrogate (a Windows name) as U+FFFD, and every byte outside a well-formed
// sequence as its Windows-1252 character (a Linux name in a legacy encoding: "ma\xF1ana.txt"
// reads "mañana.txt"). The name itself, for opening, stays its own bytes.
std::string nombre_legible(std::string_view nombre);

// Decodes `bytes` of a file read in `codificacion` as the replacement needs it: appends the text
// to `destino` with every line end (LF, CR LF, lone CR) as one LF, and for each byte appended the
// offset in `bytes` where its character (or line end) starts. Returns how many bytes it decoded:
// all when `final`; otherwise a sequence or code unit that more bytes could complete, or a CR that
// an LF may follow, waits. `bytes` must start on a character and hold no mark.
// Example: "a\r\n\xF1" gives "a\nñ" with offsets 0, 1, 3, 3.
std::size_t decodificar_con_origen(std::string_view bytes, Codificacion codificacion, bool final, std::string& destino,
                                   std::vector<std::uint32_t>& origen);
