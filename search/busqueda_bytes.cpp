// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "busqueda_bytes.h"

#include "plegado.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

bool con_avx2()
{
#if defined(__x86_64__)
    static const bool disponible = __builtin_cpu_supports("avx2");
    return disponible;
#else
    return false;
#endif
}

namespace {


bool es_letra_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// How common a byte is in the text people search (prose, markup, source code); higher is more
// common. Only the order matters: it picks which bytes of the needle filter candidates.
constexpr std::array<std::uint8_t, 256> frecuencia = [] {
    std::array<std::uint8_t, 256> f{};
    for (int c = 'A'; c <= 'Z'; ++c)
        f[static_cast<std::size_t>(c)] = 60;
    for (int c = '0'; c <= '9'; ++c)
        f[static_cast<std::size_t>(c)] = 70;
    const char* comunes_de_mas_a_menos = " etaoinsrhldcumfpgwybvkxjqz";
    for (int i = 0; comunes_de_mas_a_menos[i] != '\0'; ++i)
        f[static_cast<unsigned char>(comunes_de_mas_a_menos[i])] = static_cast<std::uint8_t>(250 - 5 * i);
    for (const char c : std::string_view("\n\t_(),;.=*/-\"'<>{}:#"))
        f[static_cast<unsigned char>(c)] = 160;
    return f;
}();

} // namespace

Sonda preparar_sonda(std::string_view aguja, bool sin_mayusculas)
{
    auto peso = [&](std::size_t k) {
        const auto c = static_cast<unsigned char>(aguja[k]);
        int p = frecuencia[c];
        // Without case, a small letter also matches its capital.
        if (sin_mayusculas && c >= 'a' && c <= 'z')
            p += frecuencia[c - 32] / 4;
        return p;
    };
    Sonda s;
    if (aguja.empty())
        return s;
    std::size_t a = 0;
    for (std::size_t k = 1; k < aguja.size(); ++k)
        if (peso(k) < peso(a))
            a = k;
    std::size_t b = a == aguja.size() - 1 ? 0 : aguja.size() - 1;
    for (std::size_t k = 0; k < aguja.size(); ++k)
        if (k != a && peso(k) < peso(b))
            b = k;
    s.pos_a = std::min(a, b);
    s.pos_b = std::max(a, b);
    s.byte_a = static_cast<unsigned char>(aguja[s.pos_a]);
    s.byte_b = static_cast<unsigned char>(aguja[s.pos_b]);
    s.mascara_a = sin_mayusculas && es_letra_ascii(aguja[s.pos_a]) ? 0x20 : 0;
    s.mascara_b = sin_mayusculas && es_letra_ascii(aguja[s.pos_b]) ? 0x20 : 0;
    return s;
}

namespace {

bool verificar(const unsigned char* t, std::string_view aguja, bool sin_mayusculas)
{
    if (!sin_mayusculas)
        return std::memcmp(t, aguja.data(), aguja.size()) == 0;
    for (std::size_t k = 0; k < aguja.size(); ++k) {
        const unsigned char c = t[k];
        const char plegado = c < 0x80 ? minuscula_ascii(c) : static_cast<char>(c);
        if (plegado != aguja[k])
            return false;
    }
    return true;
}

// Tries the starts of [i, n - m] that the 16-byte (or 32-byte) loops left over.
std::size_t buscar_resto(const unsigned char* t, std::size_t i, std::size_t n, std::string_view aguja,
                         bool sin_mayusculas, const Sonda& s)
{
    for (; i + aguja.size() <= n; ++i)
        if ((t[i + s.pos_a] | s.mascara_a) == s.byte_a && (t[i + s.pos_b] | s.mascara_b) == s.byte_b &&
            verificar(t + i, aguja, sin_mayusculas))
            return i;
    return std::string_view::npos;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t buscar_avx2(const unsigned char* t, std::size_t i, std::size_t n,
                                                         std::string_view aguja, bool sin_mayusculas, const Sonda& s)
{
    const std::size_t m = aguja.size();
    const __m256i v_a = _mm256_set1_epi8(static_cast<char>(s.byte_a));
    const __m256i v_b = _mm256_set1_epi8(static_cast<char>(s.byte_b));
    const __m256i m_a = _mm256_set1_epi8(static_cast<char>(s.mascara_a));
    const __m256i m_b = _mm256_set1_epi8(static_cast<char>(s.mascara_b));
    for (; i + m - 1 + 32 <= n; i += 32) {
        const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + s.pos_a)), m_a);
        const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + s.pos_b)), m_b);
        auto mascara = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, v_a), _mm256_cmpeq_epi8(b, v_b))));
        while (mascara != 0) {
            const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(mascara));
            if (verificar(t + j, aguja, sin_mayusculas))
                return j;
            mascara &= mascara - 1;
        }
    }
    return buscar_resto(t, i, n, aguja, sin_mayusculas, s);
}
#endif

} // namespace

std::size_t buscar_bytes(std::string_view texto, std::size_t desde, std::string_view aguja, bool sin_mayusculas,
                         const Sonda& s)
{
    const std::size_t m = aguja.size();
    const std::size_t n = texto.size();
    if (m == 0)
        return desde <= n ? desde : std::string_view::npos;
    if (n < m || desde > n - m)
        return std::string_view::npos;
    const auto* t = reinterpret_cast<const unsigned char*>(texto.data());
    std::size_t i = desde;
#if defined(__x86_64__)
    if (con_avx2())
        return buscar_avx2(t, i, n, aguja, sin_mayusculas, s);
#endif
#if defined(__SSE2__)
    const __m128i v_a = _mm_set1_epi8(static_cast<char>(s.byte_a));
    const __m128i v_b = _mm_set1_epi8(static_cast<char>(s.byte_b));
    const __m128i m_a = _mm_set1_epi8(static_cast<char>(s.mascara_a));
    const __m128i m_b = _mm_set1_epi8(static_cast<char>(s.mascara_b));
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + s.pos_a)), m_a);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + s.pos_b)), m_b);
        auto mascara =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v_a), _mm_cmpeq_epi8(b, v_b))));
        while (mascara != 0) {
            const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(mascara));
            if (verificar(t + j, aguja, sin_mayusculas))
                return j;
            mascara &= mascara - 1;
        }
    }
#endif
    return buscar_resto(t, i, n, aguja, sin_mayusculas, s);
}
