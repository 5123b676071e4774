// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The bytes of a UTF-16 file for a test, written by hand: the mark of its byte order, then each
// code unit of `texto` as it is, a lone surrogate included, little-endian unless `big_endian`.

#include <string>
#include <string_view>

inline std::string utf16(std::u16string_view texto, bool big_endian = false)
{
    std::string r = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : texto) {
        r += static_cast<char>(big_endian ? u >> 8 : u & 0xFF);
        r += static_cast<char>(big_endian ? u & 0xFF : u >> 8);
    }
    return r;
}
