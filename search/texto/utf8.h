// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// UTF-8, the text every part of the engine speaks: the one encoder, decoder and validator. A
// well-formed sequence is the shortest form of a scalar value: no overlongs, no surrogates,
// nothing past U+10FFFF. The engine writes a lone surrogate of a UTF-16 file or name as the three
// bytes it would take (ED A0..BF xx), which no valid UTF-8 holds, so that it matches nothing and
// still comes back to the system exactly as it was.

#include <cstddef>
#include <string>
#include <string_view>

inline bool es_continuacion(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the character whose first byte is `primero`, in text known to be valid UTF-8.
inline std::size_t largo_caracter(unsigned char primero)
{
    return primero < 0x80 ? 1 : primero < 0xE0 ? 2 : primero < 0xF0 ? 3 : 4;
}

// The bytes a well-formed sequence may have second after the lead byte `primero` (C2..F4): the
// range excludes overlongs after E0 and F0, surrogates after ED, values past U+10FFFF after F4.
struct RangoDeByte {
    unsigned char bajo;
    unsigned char alto;
};
inline RangoDeByte rango_del_segundo_byte(unsigned char primero)
{
    return {static_cast<unsigned char>(primero == 0xE0 ? 0xA0 : primero == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(primero == 0xED ? 0x9F : primero == 0xF4 ? 0x8F : 0xBF)};
}

// Length of the well-formed sequence that starts `bytes`, or 0 when its first byte starts none.
// Example: "\xC3\xA9x" gives 2, "\xC0\x80" (overlong) gives 0, "\xED\xA0\x80" (surrogate) gives 0.
std::size_t longitud_secuencia_utf8(std::string_view bytes);

// Writes the UTF-8 of `c` at `salida` (at most four bytes) and returns the end of what it wrote.
// A surrogate takes three bytes, as above. Inline: the decoders call it for every character.
constexpr char* escribir_utf8(char32_t c, char* salida)
{
    if (c < 0x80) {
        *salida++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *salida++ = static_cast<char>(0xC0 | (c >> 6));
        *salida++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *salida++ = static_cast<char>(0xE0 | (c >> 12));
        *salida++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *salida++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *salida++ = static_cast<char>(0xF0 | (c >> 18));
        *salida++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *salida++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *salida++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return salida;
}

// The UTF-8 bytes of the code point `c`.
std::string codificar_utf8(char32_t c);

// The code point of the character at the start of `texto` (not empty), which should hold its
// `largo_caracter` bytes; a surrogate's three bytes give the surrogate. Never reads past `texto`:
// a character cut short gives what its bytes there say.
inline char32_t leer_utf8(std::string_view texto)
{
    const auto* p = reinterpret_cast<const unsigned char*>(texto.data());
    switch (largo_caracter(p[0]) < texto.size() ? largo_caracter(p[0]) : texto.size()) {
    case 1:
        return p[0];
    case 2:
        return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
        return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
        return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
    }
}


// True when every byte of `bytes` belongs to a well-formed sequence.
bool es_utf8_valido(std::string_view bytes);

// Offset of the first byte of 0x80 or above in [p, p + n), or n.
std::size_t primer_no_ascii(const unsigned char* p, std::size_t n);

// True when `bytes` holds no byte of 0x80 or above.
bool es_ascii(std::string_view bytes);

// How many bytes at the end of `bytes` (0 to 3) start a sequence that the bytes after them could
// still complete. Cutting there changes no decoding.
// Example: "a\xC3" gives 1, "a\xE2\x82" gives 2, "a\xC0" (never a sequence) gives 0.
std::size_t secuencia_cortada(std::string_view bytes);

// `posicion` in `texto` (UTF-8 in which every lead byte starts a whole character, at most its
// size) moved to the start of the character it falls in: back, or forward to the next one.
std::size_t al_inicio_de_caracter(std::string_view texto, std::size_t posicion);
std::size_t al_siguiente_caracter(std::string_view texto, std::size_t posicion);
