// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// UTF-16, of files that start with its byte-order mark and of Windows names. Decoded into the
// engine's UTF-8, an unpaired surrogate is kept as the three bytes it would take (utf8.h) and the
// odd last byte of a file as the surrogate U+DFFF: characters that match nothing, and that come
// back to the system as they were.

#include <cstddef>
#include <string>
#include <string_view>

inline bool es_surrogate_alto(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool es_surrogate_bajo(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The odd last byte of a UTF-16 file, as the character that stands for it.
inline constexpr char16_t byte_suelto_utf16 = 0xDFFF;

// The code unit of the two bytes at `p`.
inline char16_t unidad_utf16(const char* p, bool big_endian)
{
    const auto a = static_cast<unsigned char>(p[0]);
    const auto b = static_cast<unsigned char>(p[1]);
    return static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
}

// The scalar value of a surrogate pair.
inline char32_t de_surrogates(char32_t alto, char32_t bajo) { return 0x10000 + ((alto - 0xD800) << 10) + (bajo - 0xDC00); }

// The code units of `c`: one, or a surrogate pair. Returns how many it wrote into `unidades`.
inline std::size_t unidades_utf16(char32_t c, char16_t (&unidades)[2])
{
    if (c < 0x10000) {
        unidades[0] = static_cast<char16_t>(c);
        return 1;
    }
    c -= 0x10000;
    unidades[0] = static_cast<char16_t>(0xD800 + (c >> 10));
    unidades[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    return 2;
}

// Appends to `destino` the UTF-8 of the UTF-16 code units in `bytes` (no mark). Returns how many
// bytes it took: all when `final`; otherwise a last high surrogate or odd byte waits for more.
std::size_t decodificar_utf16(std::string_view bytes, bool big_endian, bool final, std::string& destino);

// Appends to `destino` the bytes of `c` in UTF-16 of the given byte order.
void anadir_utf16(char32_t c, bool big_endian, std::string& destino);
