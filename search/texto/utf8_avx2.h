// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The AVX2 forms of the UTF-8 scans, for x86-64 processors that have it (con_avx2()); the
// portable forms in utf8.cpp call them. Built with the AVX2 target on these functions only, so
// that the engine still runs on any x86-64.

#include <cstddef>

#if defined(__x86_64__)
std::size_t primer_no_ascii_avx2(const unsigned char* p, std::size_t n);
bool utf8_valido_avx2(const unsigned char* p, std::size_t n);
#endif
