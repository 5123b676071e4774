// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "texto/windows_1252.h"

// Turns a code point into its byte, directly where both are equal, otherwise by its index in the
// decoding table: U+20AC gives 0x80.
std::optional<unsigned char> byte_windows_1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    const auto& alto = windows_1252_detalle::alto;
    for (std::size_t k = 0; k < alto.size(); ++k)
        if (alto[k] == c)
            return static_cast<unsigned char>(0x80 + k);
    return std::nullopt;
}
