// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "texto/fin_de_linea.h"

#include "instrucciones_cpu.h"
#include "texto/utf16.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Finds, measures and counts line ends, in plain bytes and in the bytes of UTF-16 units. The
// searches compare whole blocks with CR and LF and return the offset of the first match. The
// counts add up the LFs first, since a CR LF holds exactly one, and go back for the CRs with no LF
// after them only when a byte 0D turned up. Vector loops run behind run-time checks and leave `i`
// at the first byte they did not handle, where the scalar loop goes on, so both must agree on what
// matches.
std::size_t buscar_fin_de_linea(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    if (con_sse2()) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        auto fines = [&](std::size_t k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            return _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
        };
        // Lines are often long enough that 64 bytes at a time pay off; the 16 that hold the line
        // end are then found below.
        for (; i + 64 <= n; i += 64) {
            const __m128i todos = _mm_or_si128(_mm_or_si128(fines(i), fines(i + 16)), _mm_or_si128(fines(i + 32), fines(i + 48)));
            if (_mm_movemask_epi8(todos) != 0)
                break;
        }
        // After a break above, `i` is still at the start of the 64 bytes with the match, so at
        // most four rounds find it. Without one, this covers what is left in steps of 16.
        for (; i + 16 <= n; i += 16) {
            const int mascara = _mm_movemask_epi8(fines(i));
            // Bit k of the mask is byte k, so the lowest set bit is the earliest line end:
            // "ab\r\n" at the start of a block sets bits 2 and 3 and gives i + 2.
            if (mascara != 0)
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mascara)));
        }
    }
#endif
    // The last bytes, fewer than 16 after the vector loops, or the whole input when those did not
    // run.
    for (; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r')
            return i;
    return n;
}

namespace {

// The LFs in [p, p + n); `con_cr` tells whether a CR is among the bytes too, found in the same
// pass: CRs are rare in the files this tool meets, and only then are the bytes looked at again.
#if defined(__x86_64__)
__attribute__((target("avx2"), aligned(64))) std::size_t contar_lf_avx2(const unsigned char* p, std::size_t n, bool& con_cr)
{
    std::size_t cuenta = 0;
    std::size_t i = 0;
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    __m256i crs = _mm256_setzero_si256();
    while (i + 32 <= n) {
        // Each byte of the sum counts up to 255 matches before it is folded into `cuenta`.
        __m256i suma = _mm256_setzero_si256();
        // `i < n - 31` says the same as `i + 32 <= n`, and the outer condition keeps n - 31 from
        // wrapping below zero. With n = 100 the rounds start at 0, 32 and 64, and the last 4 bytes
        // go to the scalar loop. The other bound ends a batch after 255 rounds, because a 256th
        // match would wrap a byte of `suma` to 0.
        const std::size_t tope = std::min(n - 31, i + 255 * 32);
        for (; i < tope; i += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            // A match compares to 0xFF, which is -1, so subtracting it adds one to that byte's
            // count.
            suma = _mm256_sub_epi8(suma, _mm256_cmpeq_epi8(v, lf));
            crs = _mm256_or_si256(crs, _mm256_cmpeq_epi8(v, cr));
        }
        // The sum of absolute differences from zero adds the bytes in groups of eight into four
        // 64-bit lanes, each at most 8 * 255 = 2040.
        const __m256i parcial = _mm256_sad_epu8(suma, _mm256_setzero_si256());
        cuenta += static_cast<std::size_t>(_mm256_extract_epi64(parcial, 0) + _mm256_extract_epi64(parcial, 1) +
                                           _mm256_extract_epi64(parcial, 2) + _mm256_extract_epi64(parcial, 3));
    }
    // This assigns rather than accumulates, so it must come before the scalar loop, which can only
    // turn the flag on.
    con_cr = _mm256_movemask_epi8(crs) != 0;
    for (; i < n; ++i) {
        cuenta += p[i] == '\n';
        con_cr = con_cr || p[i] == '\r';
    }
    return cuenta;
}
#endif

std::size_t contar_lf(const unsigned char* p, std::size_t n, bool& con_cr)
{
#if defined(__x86_64__)
    // The call must stay behind this check: the function is built with AVX2 instructions, which
    // not every x86-64 processor has.
    if (con_avx2())
        return contar_lf_avx2(p, n, con_cr);
#endif
    std::size_t cuenta = 0;
    std::size_t i = 0;
    // Set here, and by the AVX2 version on its own, so the result never depends on what the caller
    // left in the flag.
    con_cr = false;
#if defined(__SSE2__)
    if (con_sse2()) {
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        __m128i crs = _mm_setzero_si128();
        while (i + 16 <= n) {
            __m128i suma = _mm_setzero_si128();
            // The same batch limit as in the AVX2 version, with 16 bytes a round.
            const std::size_t tope = std::min(n - 15, i + 255 * 16);
            for (; i < tope; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                suma = _mm_sub_epi8(suma, _mm_cmpeq_epi8(v, lf));
                crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
            }
            const __m128i parcial = _mm_sad_epu8(suma, _mm_setzero_si128());
            // The two sums sit in 16-bit lanes 0 and 4. Neither passes 2040, so reading 16 bits of
            // the second loses nothing.
            cuenta += static_cast<std::size_t>(_mm_cvtsi128_si32(parcial)) +
                      static_cast<std::size_t>(_mm_extract_epi16(parcial, 4));
        }
        con_cr = _mm_movemask_epi8(crs) != 0;
    }
#endif
    for (; i < n; ++i) {
        cuenta += p[i] == '\n';
        con_cr = con_cr || p[i] == '\r';
    }
    return cuenta;
}

} // namespace

// Each LF counts once whether or not a CR precedes it, so only lone CRs are missing from the first
// count. "a\r\nb\rc\n" has two LFs and one lone CR, which makes 3.
std::size_t contar_fines_de_linea(std::string_view bytes)
{
    bool con_cr = false;
    std::size_t cuenta = contar_lf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), con_cr);
    if (!con_cr)
        return cuenta;
    // Not null, because `con_cr` is true only when a CR was seen in these same bytes. Empty input
    // has already returned.
    const void* primer_cr = std::memchr(bytes.data(), '\r', bytes.size());
    for (std::size_t i = static_cast<std::size_t>(static_cast<const char*>(primer_cr) - bytes.data());
         i < bytes.size(); ++i)
        if (bytes[i] == '\r' && largo_fin_de_linea(bytes, i) == 1u)
            ++cuenta;
    return cuenta;
}

namespace {

bool es_fin_de_linea(char16_t u) { return u == '\n' || u == '\r'; }

} // namespace

std::size_t buscar_fin_de_linea_utf16(std::string_view bytes, bool big_endian)
{
    const char* p = bytes.data();
    // Rounded down to whole units, so that no loop reads half of one.
    const std::size_t n = bytes.size() & ~std::size_t(1);
    std::size_t i = 0;
#if defined(__SSE2__)
    // A lane holds one code unit as the processor reads it: the bytes 0A 00 of a little-endian LF
    // are 0x000A, the bytes 00 0A of a big-endian one 0x0A00.
    if (con_sse2()) {
        const __m128i lf = _mm_set1_epi16(static_cast<short>(big_endian ? 0x0A00 : 0x000A));
        const __m128i cr = _mm_set1_epi16(static_cast<short>(big_endian ? 0x0D00 : 0x000D));
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const int mascara = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr)));
            // A matching lane sets two mask bits, the lower one even, so the result is the byte
            // offset of the unit: lane 3 sets bits 6 and 7 and gives i + 6.
            if (mascara != 0)
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mascara)));
        }
    }
#endif
    for (; i < n; i += 2)
        if (es_fin_de_linea(unidad_utf16(p + i, big_endian)))
            return i;
    // The full size, not `n`: five bytes without a line end give 5, the odd byte included.
    return bytes.size();
}

// Needs a whole unit at `i`, a CR or an LF. The next unit counts only when both its bytes are
// there. Passing false for `hay_mas` means the optional always holds a value, so it can be
// dereferenced: a CR LF gives 4 and a CR at the end gives 2.
std::size_t largo_fin_de_linea_utf16(std::string_view bytes, std::size_t i, bool big_endian)
{
    const std::optional<char16_t> siguiente =
        i + 4 <= bytes.size() ? std::optional<char16_t>(unidad_utf16(bytes.data() + i + 2, big_endian)) : std::nullopt;
    return 2 * *unidades_de_fin_de_linea(unidad_utf16(bytes.data() + i, big_endian), siguiente, false);
}

namespace {

// LF code units in the whole units of [p, p + n), counted as `contar_lf` counts bytes: a lane
// counts its matches (each -1, subtracted) for at most 32767 rounds before the lanes are added up.
#if defined(__x86_64__)
__attribute__((target("avx2"), aligned(64))) std::size_t contar_lf_utf16_avx2(const char* p, std::size_t n, bool big_endian)
{
    std::size_t cuenta = 0;
    std::size_t i = 0;
    const __m256i lf = _mm256_set1_epi16(static_cast<short>(big_endian ? 0x0A00 : 0x000A));
    while (i + 32 <= n) {
        __m256i suma = _mm256_setzero_si256();
        // 32767 is the largest value of a signed 16-bit lane, and the multiply-add below reads the
        // lanes as signed.
        const std::size_t tope = std::min(n - 31, i + std::size_t(32767) * 32);
        for (; i < tope; i += 32)
            suma = _mm256_sub_epi16(suma, _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), lf));
        // Multiplying by 1 and adding neighbours widens the counts to 32 bits, at most 65534 in
        // each.
        const __m256i parcial = _mm256_madd_epi16(suma, _mm256_set1_epi16(1));
        std::int32_t sumas[8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sumas), parcial);
        for (const std::int32_t x : sumas)
            cuenta += static_cast<std::size_t>(x);
    }
    for (; i + 2 <= n; i += 2)
        cuenta += unidad_utf16(p + i, big_endian) == '\n';
    return cuenta;
}
#endif

std::size_t contar_lf_utf16(const char* p, std::size_t n, bool big_endian)
{
#if defined(__x86_64__)
    if (con_avx2())
        return contar_lf_utf16_avx2(p, n, big_endian);
#endif
    std::size_t cuenta = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    if (con_sse2()) {
        const __m128i lf = _mm_set1_epi16(static_cast<short>(big_endian ? 0x0A00 : 0x000A));
        while (i + 16 <= n) {
            __m128i suma = _mm_setzero_si128();
            // Again the signed 16-bit limit, here with 16 bytes a round.
            const std::size_t tope = std::min(n - 15, i + std::size_t(32767) * 16);
            for (; i < tope; i += 16)
                suma = _mm_sub_epi16(suma, _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf));
            std::int32_t sumas[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sumas), _mm_madd_epi16(suma, _mm_set1_epi16(1)));
            for (const std::int32_t x : sumas)
                cuenta += static_cast<std::size_t>(x);
        }
    }
#endif
    for (; i + 2 <= n; i += 2)
        cuenta += unidad_utf16(p + i, big_endian) == '\n';
    return cuenta;
}

} // namespace

std::size_t contar_fines_de_linea_utf16(std::string_view bytes, bool big_endian)
{
    const std::size_t n = bytes.size() & ~std::size_t(1);
    std::size_t cuenta = contar_lf_utf16(bytes.data(), n, big_endian);
    // CRs are rare in the files this tool meets; only look at units when a byte could be one.
    if (std::memchr(bytes.data(), '\r', n) == nullptr)
        return cuenta;
    // The byte found may be half of another unit, as in U+0D05, so each unit is decoded from the
    // start. A length of 2 bytes is a lone CR; a CR LF gives 4 and was counted by its LF.
    for (std::size_t k = 0; k < n; k += 2)
        if (unidad_utf16(bytes.data() + k, big_endian) == '\r' && largo_fin_de_linea_utf16(bytes, k, big_endian) == 2)
            ++cuenta;
    return cuenta;
}
