// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "texto/utf16.h"

#include "instrucciones_cpu.h"
#include "texto/utf8.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

std::size_t decodificar_utf16(std::string_view bytes, bool big_endian, bool final, std::string& destino)
{
    const std::size_t n = bytes.size();
    const char* p = bytes.data();
    // At most three bytes of UTF-8 for each unit of two (a pair of four takes four).
    const std::size_t antes = destino.size();
    destino.resize(antes + n / 2 * 3 + 3);
    char* salida = destino.data() + antes;
    std::size_t i = 0;
#if defined(__SSE2__)
    const bool sse2 = con_sse2();
#endif
    while (i + 2 <= n) {
#if defined(__SSE2__)
        // Runs of ASCII, much of the text in the files this tool meets, 8 units at a time.
        while (sse2 && i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // Each lane holds one code unit once big-endian bytes are swapped; ASCII when below 0x80.
            const __m128i u = big_endian ? _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8)) : v;
            const __m128i ascii_si = _mm_cmpeq_epi16(_mm_and_si128(u, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                                     _mm_setzero_si128());
            if (_mm_movemask_epi8(ascii_si) != 0xFFFF)
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(salida), _mm_packus_epi16(u, u));
            salida += 8;
            i += 16;
        }
        if (i + 2 > n)
            break;
#endif
        const char16_t u = unidad_utf16(p + i, big_endian);
        // The ASCII between the letters that stopped the run above.
        if (u < 0x80) {
            *salida++ = static_cast<char>(u);
            i += 2;
            continue;
        }
        if (!es_surrogate_alto(u)) {
            salida = escribir_utf8(u, salida);
            i += 2;
            continue;
        }
        if (i + 4 > n && !final)
            break;
        const char16_t v = i + 4 <= n ? unidad_utf16(p + i + 2, big_endian) : 0;
        if (es_surrogate_bajo(v)) {
            salida = escribir_utf8(de_surrogates(u, v), salida);
            i += 4;
        } else {
            salida = escribir_utf8(u, salida);
            i += 2;
        }
    }
    if (i < n && final && i + 2 > n) {
        salida = escribir_utf8(byte_suelto_utf16, salida);
        i = n;
    }
    destino.resize(static_cast<std::size_t>(salida - destino.data()));
    return i;
}

void anadir_utf16(char32_t c, bool big_endian, std::string& destino)
{
    char16_t unidades[2];
    const std::size_t cuantas = unidades_utf16(c, unidades);
    for (std::size_t k = 0; k < cuantas; ++k) {
        const char alto = static_cast<char>(unidades[k] >> 8);
        const char bajo = static_cast<char>(unidades[k] & 0xFF);
        destino.push_back(big_endian ? alto : bajo);
        destino.push_back(big_endian ? bajo : alto);
    }
}
