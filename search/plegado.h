// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Case folding: each character replaced, on its own and without looking at its neighbours, by
// its full lower-case mapping (U+0130 becomes "i" U+0307), with final sigma taken as sigma, so
// that Σ, σ and ς all meet. The line test and the replacement compare through this one folding.

#include <functional>
#include <string>
#include <string_view>

// The folded form of an ASCII byte: A-Z become a-z, any other byte stays. The one place that
// lower-cases ASCII, for the folding, the matcher and the byte search alike.
constexpr char minuscula_ascii(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

// Folded form of the character whose UTF-8 bytes are `caracter` (one well-formed sequence).
// Points into static storage or into `caracter` itself; never empty.
std::string_view plegado_de(std::string_view caracter);

// Appends to `destino` the folded form of `texto`, which must be valid UTF-8.
// Example: "ÑANDÚ İ" gives "ñandú i\u0307".
void plegar(std::string_view texto, std::string& destino);

// Calls `f(c, forma)` for every character above ASCII whose folded form `forma` differs from it.
void para_cada_plegado(const std::function<void(char32_t, std::string_view)>& f);
