// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "texto/utf8.h"

#include "instrucciones_cpu.h"
#include "texto/utf8_avx2.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Checks UTF-8 and finds character boundaries in it. The strict test of one sequence, built on the
// lead byte's length and the range of its second byte, is what the scalar validator repeats from
// character to character, with a bulk scan for long ASCII runs. Longer input goes to the AVX2
// validator when the processor has it, and both must accept the same texts.
std::size_t longitud_secuencia_utf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n == 0)
        return 0;
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    // 80..BF are continuations, C0 and C1 could only start overlongs, and bytes above F4 start
    // nothing valid. `largo_caracter` does not check this itself.
    if (c < 0xC2 || c > 0xF4)
        return 0;
    const std::size_t largo = largo_caracter(c);
    // A sequence cut short gives 0 just like an ill-formed one; `secuencia_cortada` tells them
    // apart.
    if (n < largo)
        return 0;
    const RangoDeByte segundo = rango_del_segundo_byte(c);
    if (p[1] < segundo.bajo || p[1] > segundo.alto)
        return 0;
    for (std::size_t k = 2; k < largo; ++k)
        if (!es_continuacion(p[k]))
            return 0;
    return largo;
}

std::string codificar_utf8(char32_t c)
{
    char bytes[4];
    return std::string(bytes, escribir_utf8(c, bytes));
}

std::size_t primer_no_ascii(const unsigned char* p, std::size_t n)
{
#if defined(__x86_64__)
    if (con_avx2())
        return primer_no_ascii_avx2(p, n);
#endif
    std::size_t i = 0;
#if defined(__SSE2__)
    if (con_sse2())
        for (; i + 16 <= n; i += 16) {
            // The mask takes the top bit of each byte, which is set exactly from 0x80 up.
            const int mascara = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
            if (mascara != 0)
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mascara)));
        }
#endif
    for (; i < n; ++i)
        if (p[i] >= 0x80)
            return i;
    return n;
}

bool es_ascii(std::string_view bytes)
{
    return primer_no_ascii(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == bytes.size();
}

namespace {

// Whole characters of [p + i, p + n): i advanced past every well-formed sequence and ASCII run.
// Stops at the first byte that starts no well-formed sequence, or at n.
std::size_t saltar_validos(const unsigned char* p, std::size_t i, std::size_t n)
{
    while (i < n) {
        if (p[i] < 0x80) {
            // Short ASCII runs (spaces between words) are common in non-Latin text: only a long
            // one is worth the bulk scan.
            std::size_t j = i + 1;
            while (j < n && j < i + 16 && p[j] < 0x80)
                ++j;
            // `j` reaches i + 16 only after 16 ASCII bytes in a row; otherwise it already stands
            // at the end of the run.
            i = j == i + 16 ? j + primer_no_ascii(p + j, n - j) : j;
            continue;
        }
        const std::size_t largo =
            longitud_secuencia_utf8(std::string_view(reinterpret_cast<const char*>(p) + i, n - i));
        if (largo == 0)
            return i;
        i += largo;
    }
    return n;
}

} // namespace

bool es_utf8_valido(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
#if defined(__x86_64__)
    if (con_avx2() && bytes.size() >= 64)
        return utf8_valido_avx2(p, bytes.size());
#endif
    return saltar_validos(p, 0, bytes.size()) == bytes.size();
}

// Walks back over continuations to the nearest lead byte. Three bytes are enough, as a sequence
// has at most four and an unfinished one at most three.
std::size_t secuencia_cortada(std::string_view bytes)
{
    for (std::size_t atras = 1; atras <= 3 && atras <= bytes.size(); ++atras) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - atras;
        if (p[0] < 0x80)
            return 0;
        if (p[0] < 0xC0)
            continue;
        // A lead byte whose sequence fits in the `atras` bytes leaves nothing open.
        if (p[0] < 0xC2 || p[0] > 0xF4 || largo_caracter(p[0]) <= atras)
            return 0;
        // The bytes already present must allow a valid ending: "\xED\xA0" gives 0, because A0 is
        // above the 9F allowed after ED.
        const RangoDeByte segundo = rango_del_segundo_byte(p[0]);
        if (atras >= 2 && (p[1] < segundo.bajo || p[1] > segundo.alto))
            return 0;
        if (atras == 3 && !es_continuacion(p[2]))
            return 0;
        return atras;
    }
    return 0;
}

// A position at the end of the text is returned as it is, without reading there. In "a\xC3\xA9",
// position 2 goes back to 1.
std::size_t al_inicio_de_caracter(std::string_view texto, std::size_t posicion)
{
    while (posicion > 0 && posicion < texto.size() && es_continuacion(static_cast<unsigned char>(texto[posicion])))
        --posicion;
    return posicion;
}

// In the same text, position 2 goes forward to 3, its size.
std::size_t al_siguiente_caracter(std::string_view texto, std::size_t posicion)
{
    while (posicion < texto.size() && es_continuacion(static_cast<unsigned char>(texto[posicion])))
        ++posicion;
    return posicion;
}
