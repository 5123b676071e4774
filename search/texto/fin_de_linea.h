// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Where lines end. A line ends at an LF, at a CR LF (one line end of two bytes) or at a lone CR.
// A CR that is the last byte seen so far is a line end whose length only the next byte tells: a
// reader that cuts its input anywhere must wait for that byte, or know that the file ended.
// Examples: "a\r\nb" is two lines; "a\rb" is two lines; "a\n\r\nb" is three.

#include <cstddef>
#include <optional>
#include <string_view>

// How many code units a line end starting with `actual` (a CR or an LF) takes, given the unit
// after it: 2 for a CR followed by an LF, else 1. `siguiente` is empty when the input ran out after
// `actual`: then, when more is still to come (`hay_mas`), nothing, for the caller must read on.
inline std::optional<std::size_t> unidades_de_fin_de_linea(char32_t actual, std::optional<char32_t> siguiente,
                                                           bool hay_mas)
{
    if (actual == '\n')
        return 1;
    if (siguiente)
        return *siguiente == '\n' ? 2 : 1;
    if (hay_mas)
        return std::nullopt;
    return 1;
}

// Position of the first CR or LF in `bytes`, or bytes.size() when there is none.
std::size_t buscar_fin_de_linea(std::string_view bytes);

// How many bytes the line end that starts at `bytes[i]` (a CR or an LF) takes, by the rule above.
// Example: "\r\n" gives 2, "\rx" gives 1, "\r" gives nothing when more is to come and 1 at the end.
inline std::optional<std::size_t> largo_fin_de_linea(std::string_view bytes, std::size_t i, bool hay_mas = false)
{
    return unidades_de_fin_de_linea(static_cast<unsigned char>(bytes[i]),
                                    i + 1 < bytes.size() ? std::optional<char32_t>(static_cast<unsigned char>(bytes[i + 1]))
                                                         : std::nullopt,
                                    hay_mas);
}

// Number of line ends in `bytes`: each LF, each CR LF and each lone CR counts once. A CR that is
// the last byte counts as a line end.
std::size_t contar_fines_de_linea(std::string_view bytes);

// The same three for the bytes of UTF-16 code units in the given byte order, positions and
// lengths in bytes. A last odd byte is no code unit and no line end.
std::size_t buscar_fin_de_linea_utf16(std::string_view bytes, bool big_endian);
std::size_t largo_fin_de_linea_utf16(std::string_view bytes, std::size_t i, bool big_endian);
std::size_t contar_fines_de_linea_utf16(std::string_view bytes, bool big_endian);
