// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The case data folding is built from, generated at build time by generar_plegado.py from the
// Unicode Character Database (UnicodeData.txt and SpecialCasing.txt). Only plegado.cpp reads it.

#include <cstdint>
#include <span>
#include <string_view>

// One character above ASCII whose folded form differs from itself: that form is the `largo`
// bytes of `bytes_plegados()` from `desplazamiento`.
struct FormaPlegada {
    char32_t caracter;
    std::uint32_t desplazamiento;
    std::uint8_t largo;
};

// Every such character, in ascending order.
std::span<const FormaPlegada> formas_plegadas();

// The UTF-8 bytes of all the folded forms, one after the other.
std::string_view bytes_plegados();

// Version of the Unicode Character Database the data was generated from ("15.0.0").
std::string_view version_unicode_plegado();
