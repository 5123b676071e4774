// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Finding a run of bytes in a buffer, many bytes at a time, with the vector instructions the
// engine uses (`instrucciones_cpu.h`).

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Several needles looked for in one pass over a text, each with its own probe: the ways one text
// can be written in a file's bytes. Each byte of a needle has a mask: a text byte matches it when
// the two are equal once the mask's bits are set in both, so that 0x20 lets an ASCII letter match
// its capital, and one needle stands for two writings that differ only in that bit (the UTF-8 of
// "ñ" and of "Ñ", C3 B1 and C3 91).
struct VariasAgujas {
    // Each needle with its mask's bits already set.
    std::vector<std::string> agujas;
    std::vector<std::string> mascaras;
    std::vector<Sonda> sondas;
    // The farthest byte any probe looks at from a start.
    std::size_t alcance = 0;

    // `mascara` as long as `aguja`.
    void anadir(std::string_view aguja, std::string_view mascara);
};

// First position at or after `desde` where one of `varias.agujas` occurs in `texto`, and which
// one (the first in their order when several start there); npos when none does.
std::pair<std::size_t, std::size_t> buscar_varias(std::string_view texto, std::size_t desde,
                                                  const VariasAgujas& varias);
