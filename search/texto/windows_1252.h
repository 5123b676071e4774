// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Windows-1252, the legacy encoding of the pages this tool meets: one byte per character, 0xA0 to
// 0xFF their own code points (as Latin-1), 0x80 to 0x9F the characters the WHATWG Encoding
// Standard gives them ("€", "‘", "Œ"...; 0x81, 0x8D, 0x8F, 0x90 and 0x9D their C1 controls), so
// that every byte is a character and none is ever dropped. The tables are in this header because
// the decoders look a byte up in them for every byte above ASCII.

#include "texto/utf8.h"

#include <array>
#include <optional>

namespace windows_1252_detalle {

// Code points of the bytes 0x80 to 0x9F.
inline constexpr std::array<char16_t, 32> alto = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace windows_1252_detalle

// The character that Windows-1252 gives the byte `b`, as a code point.
constexpr char32_t caracter_windows_1252(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? windows_1252_detalle::alto[b - 0x80] : b;
}

// The byte that stands for `c` in Windows-1252, or nothing when the encoding cannot hold it.
std::optional<unsigned char> byte_windows_1252(char32_t c);

// The UTF-8 of the character of a byte of 0x80 or above: two or three bytes, with room for
// four, so that a decoder may copy three at once and advance by `largo`.
struct Utf8DeByte {
    unsigned char largo;
    char bytes[4];
};

namespace windows_1252_detalle {

// Made at compile time, through the one UTF-8 encoder.
inline constexpr std::array<Utf8DeByte, 128> utf8 = [] {
    std::array<Utf8DeByte, 128> t{};
    for (unsigned b = 0x80; b < 0x100; ++b) {
        Utf8DeByte& u = t[b - 0x80];
        u.largo = static_cast<unsigned char>(escribir_utf8(caracter_windows_1252(static_cast<unsigned char>(b)), u.bytes) -
                                             u.bytes);
    }
    return t;
}();

} // namespace windows_1252_detalle

inline const Utf8DeByte& utf8_de_byte_windows_1252(unsigned char b) { return windows_1252_detalle::utf8[b - 0x80]; }
