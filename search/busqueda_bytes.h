// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Finding a run of bytes in a buffer, many bytes at a time. The CPU's vector features are
// checked once for the whole engine, here; every other vector loop asks `con_avx2()`.

#include <cstddef>
#include <string_view>

// True when the processor runs AVX2 instructions.
bool con_avx2();

// Two rarely seen bytes of a needle and where they stand in it, looked for first so that few
// places of a text need a full comparison.
struct Sonda {
    std::size_t pos_a = 0;
    std::size_t pos_b = 0;
    unsigned char byte_a = 0;
    unsigned char byte_b = 0;
    // 0x20 where the probe byte is an ASCII letter and case does not matter.
    unsigned char mascara_a = 0;
    unsigned char mascara_b = 0;
};

// The probe for `aguja`; with `sin_mayusculas`, `aguja` is lower case and its ASCII letters
// also match their capitals.
Sonda preparar_sonda(std::string_view aguja, bool sin_mayusculas);

// First position at or after `desde` where `aguja` occurs in `texto`, or npos; with
// `sin_mayusculas`, ASCII letters of `texto` compare without case against an already lower-case
// `aguja`. `sonda` is `preparar_sonda(aguja, sin_mayusculas)`. An empty needle is found at `desde`.
std::size_t buscar_bytes(std::string_view texto, std::size_t desde, std::string_view aguja, bool sin_mayusculas,
                         const Sonda& sonda);
