// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "texto/utf8_avx2.h"

#if defined(__x86_64__)

#include <array>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

__attribute__((target("avx2"))) std::size_t primer_no_ascii_avx2(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0)
            break;
    }
    for (; i + 32 <= n; i += 32) {
        const int mascara = _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
        if (mascara != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mascara)));
    }
    for (; i < n; ++i)
        if (p[i] >= 0x80)
            return i;
    return n;
}

namespace {

// Byte classes of the lookup method of Keiser and Lemire ("Validating UTF-8 in less than one
// instruction per byte", 2021): each pair of neighbouring bytes is classified by three 16-entry
// tables, and a third or fourth byte must follow a lead byte that asks for it.
namespace clase {
constexpr std::uint8_t corto = 1 << 0;     // lead or ASCII followed by lead or ASCII
constexpr std::uint8_t largo = 1 << 1;     // ASCII followed by continuation
constexpr std::uint8_t sobrelargo_3 = 1 << 2;
constexpr std::uint8_t demasiado = 1 << 3; // past U+10FFFF
constexpr std::uint8_t surrogate = 1 << 4;
constexpr std::uint8_t sobrelargo_2 = 1 << 5;
constexpr std::uint8_t demasiado_1000 = 1 << 6;
constexpr std::uint8_t sobrelargo_4 = 1 << 6;
constexpr std::uint8_t dos_continuaciones = 1 << 7;
constexpr std::uint8_t acarreo = corto | largo | dos_continuaciones;
constexpr std::uint8_t grande = acarreo | demasiado | demasiado_1000;
constexpr std::uint8_t c1000 = largo | sobrelargo_2 | dos_continuaciones | sobrelargo_3 | demasiado_1000 | sobrelargo_4;
constexpr std::uint8_t c1001 = largo | sobrelargo_2 | dos_continuaciones | sobrelargo_3 | demasiado;
constexpr std::uint8_t c101 = largo | sobrelargo_2 | dos_continuaciones | surrogate | demasiado;
} // namespace clase

struct TablaUtf8 {
    alignas(32) std::uint8_t v[32];
};

constexpr TablaUtf8 doble(std::array<std::uint8_t, 16> t)
{
    TablaUtf8 r{};
    for (std::size_t k = 0; k < 16; ++k)
        r.v[k] = r.v[k + 16] = t[k];
    return r;
}

using namespace clase;
constexpr TablaUtf8 alto_1 = doble({largo, largo, largo, largo, largo, largo, largo, largo, dos_continuaciones,
                                     dos_continuaciones, dos_continuaciones, dos_continuaciones, corto | sobrelargo_2,
                                     corto, corto | sobrelargo_3 | surrogate,
                                     corto | demasiado | demasiado_1000 | sobrelargo_4});
constexpr TablaUtf8 bajo_1 = doble({acarreo | sobrelargo_3 | sobrelargo_2 | sobrelargo_4, acarreo | sobrelargo_2,
                                     acarreo, acarreo, acarreo | demasiado, grande, grande, grande, grande, grande,
                                     grande, grande, grande, grande | surrogate, grande, grande});
constexpr TablaUtf8 alto_2 =
    doble({corto, corto, corto, corto, corto, corto, corto, corto, c1000, c1001, c101, c101, corto, corto, corto, corto});

// The check of 32 bytes, `anterior` being the 32 before them. Ill-formed sequences set bits of
// `error`; `incompleto` keeps those lead bytes at the end that need bytes still to come.
__attribute__((target("avx2"), always_inline)) inline void comprobar_utf8_avx2(__m256i v, __m256i& anterior,
                                                                             __m256i& error, __m256i& incompleto)
{
    const __m256i t_alto_1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(alto_1.v));
    const __m256i t_bajo_1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(bajo_1.v));
    const __m256i t_alto_2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(alto_2.v));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // A lead byte among the last three of a block needs bytes of the next one.
    const __m256i limite_final = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
    const __m256i cruce = _mm256_permute2x128_si256(anterior, v, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(v, cruce, 15);
    const __m256i prev2 = _mm256_alignr_epi8(v, cruce, 14);
    const __m256i prev3 = _mm256_alignr_epi8(v, cruce, 13);
    const __m256i b1_alto = _mm256_shuffle_epi8(t_alto_1, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
    const __m256i b1_bajo = _mm256_shuffle_epi8(t_bajo_1, _mm256_and_si256(prev1, nibble));
    const __m256i b2_alto = _mm256_shuffle_epi8(t_alto_2, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    const __m256i especiales = _mm256_and_si256(_mm256_and_si256(b1_alto, b1_bajo), b2_alto);
    const __m256i tercero = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i cuarto = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i deben = _mm256_and_si256(_mm256_or_si256(tercero, cuarto), _mm256_set1_epi8(static_cast<char>(0x80)));
    error = _mm256_or_si256(error, _mm256_xor_si256(deben, especiales));
    incompleto = _mm256_subs_epu8(v, limite_final);
    anterior = v;
}

} // namespace

__attribute__((target("avx2"))) bool utf8_valido_avx2(const unsigned char* p, std::size_t n)
{
    __m256i error = _mm256_setzero_si256();
    __m256i anterior = _mm256_setzero_si256();
    __m256i incompleto = _mm256_setzero_si256();
    // ASCII alone is passed over 128 bytes at a time. Deciding it for each 32 would cost more
    // than it saves on text that mixes scripts, where the answer changes from one to the next and
    // the branch is mispredicted.
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 64));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 96));
        if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d))) == 0) {
            // Only a sequence left open before these bytes can be wrong here.
            error = _mm256_or_si256(error, incompleto);
            incompleto = _mm256_setzero_si256();
            anterior = d;
        } else {
            comprobar_utf8_avx2(a, anterior, error, incompleto);
            comprobar_utf8_avx2(b, anterior, error, incompleto);
            comprobar_utf8_avx2(c, anterior, error, incompleto);
            comprobar_utf8_avx2(d, anterior, error, incompleto);
        }
        if ((i & 2047) == 0 && !_mm256_testz_si256(error, error))
            return false;
    }
    alignas(32) unsigned char resto[32];
    for (; i < n; i += 32) {
        if (i + 32 <= n) {
            comprobar_utf8_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), anterior, error, incompleto);
        } else {
            // The tail, padded with ASCII spaces, which end a sequence left open as too short.
            std::memset(resto, ' ', sizeof resto);
            std::memcpy(resto, p + i, n - i);
            comprobar_utf8_avx2(_mm256_load_si256(reinterpret_cast<const __m256i*>(resto)), anterior, error, incompleto);
        }
    }
    error = _mm256_or_si256(error, incompleto);
    return _mm256_testz_si256(error, error);
}

#endif
