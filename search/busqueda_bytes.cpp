// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "busqueda_bytes.h"

#include "instrucciones_cpu.h"
#include "plegado.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {


// Explicit ranges keep the answer independent of the locale and false for bytes of 0x80 and above,
// which can be negative as char.
bool es_letra_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// How common a byte is in the text people search (prose, markup, source code); higher is more
// common. Only the order matters: it picks which bytes of the needle filter candidates.
constexpr std::array<std::uint8_t, 256> frecuencia = [] {
    // Bytes not set below stay at 0 and so count as the rarest. UTF-8 continuation bytes (0x80 to
    // 0xBF) are among them, which makes them preferred probes.
    std::array<std::uint8_t, 256> f{};
    for (int c = 'A'; c <= 'Z'; ++c)
        f[static_cast<std::size_t>(c)] = 60;
    for (int c = '0'; c <= '9'; ++c)
        f[static_cast<std::size_t>(c)] = 70;
    const char* comunes_de_mas_a_menos = " etaoinsrhldcumfpgwybvkxjqz";
    // The space gets 250 and each following letter 5 less, e 245 down to z 120, so even the rarest
    // small letter ranks above the capitals (60) and digits (70).
    for (int i = 0; comunes_de_mas_a_menos[i] != '\0'; ++i)
        f[static_cast<unsigned char>(comunes_de_mas_a_menos[i])] = static_cast<std::uint8_t>(250 - 5 * i);
    for (const char c : std::string_view("\n\t_(),;.=*/-\"'<>{}:#"))
        f[static_cast<unsigned char>(c)] = 160;
    // In UTF-8 text a few lead bytes start most characters of a script; the byte after tells them
    // apart.
    for (int c = 0xC2; c <= 0xF4; ++c)
        f[static_cast<std::size_t>(c)] = 100;
    // In UTF-16 text every other byte of Latin letters is 0.
    f[0] = 255;
    return f;
}();

} // namespace

namespace {

// The probe for `aguja` whose bytes match under `mascara` (bits set in both before comparing).
Sonda sonda_con_mascara(std::string_view aguja, std::string_view mascara)
{
    auto peso = [&](std::size_t k) {
        const auto c = static_cast<unsigned char>(aguja[k]);
        const auto m = static_cast<unsigned char>(mascara[k]);
        int p = frecuencia[c];
        // A masked byte also matches its other forms (a small letter its capital).
        if (m != 0)
            p += frecuencia[c & ~m] / 4;
        return p;
    };
    Sonda s;
    // Must come before the choice of b, where size() - 1 would wrap around for an empty needle.
    if (aguja.empty())
        return s;
    // First probe: the lightest byte, the earliest one on a tie.
    std::size_t a = 0;
    for (std::size_t k = 1; k < aguja.size(); ++k)
        if (peso(k) < peso(a))
            a = k;
    // The bytes of one UTF-8 character tell little more together than the rarest of them alone:
    // the second probe is taken from another character where there is one.
    auto mismo_caracter = [&](std::size_t k) {
        // Two positions share a character when every byte after the first, up to and including the
        // second, is a continuation byte (10xxxxxx).
        const std::size_t desde = std::min(a, k);
        const std::size_t hasta = std::max(a, k);
        for (std::size_t j = desde + 1; j <= hasta; ++j)
            if ((static_cast<unsigned char>(aguja[j]) & 0xC0) != 0x80)
                return false;
        return true;
    };
    // The extra 256 exceeds any plain frequency, so a neighbour in the same character is normally
    // taken last. In "año" (61 C3 B1 6F), unmasked, B1 weighs 0 and becomes a; C3 then costs 100 +
    // 256, and 'o' at 230 becomes b.
    auto peso_b = [&](std::size_t k) { return peso(k) + (mismo_caracter(k) ? 256 : 0); };
    // Starts from the end of the needle opposite to a, so that a and b differ whenever there are
    // two bytes or more. With one byte both are 0 and the same byte is tested twice.
    std::size_t b = a == aguja.size() - 1 ? 0 : aguja.size() - 1;
    for (std::size_t k = 0; k < aguja.size(); ++k)
        if (k != a && peso_b(k) < peso_b(b))
            b = k;
    // Example, "queso" with case ignored: the weights are 140, 200, 260, 230 and 245, so the
    // probes are 'q' at 0 and 'u' at 1, both with mask 0x20.
    s.pos_a = std::min(a, b);
    s.pos_b = std::max(a, b);
    s.byte_a = static_cast<unsigned char>(aguja[s.pos_a]);
    s.byte_b = static_cast<unsigned char>(aguja[s.pos_b]);
    s.mascara_a = static_cast<unsigned char>(mascara[s.pos_a]);
    s.mascara_b = static_cast<unsigned char>(mascara[s.pos_b]);
    return s;
}

} // namespace

// Masks only ASCII letters: 'Q' (0x51) | 0x20 gives 'q' (0x71), whereas masking '@' would make it
// match '`'. With sin_mayusculas the needle must already be in small letters, since a text byte
// with bit 0x20 set can never equal a capital.
Sonda preparar_sonda(std::string_view aguja, bool sin_mayusculas)
{
    std::string mascara(aguja.size(), '\0');
    for (std::size_t k = 0; k < aguja.size(); ++k)
        if (sin_mayusculas && es_letra_ascii(aguja[k]))
            mascara[k] = 0x20;
    return sonda_con_mascara(aguja, mascara);
}

namespace {

// Reads aguja.size() bytes from t without a bounds check, so callers pass only starts where the
// whole needle fits. Only the text is folded, not the needle, and bytes from 0x80 up must match
// exactly: 'Ñ' and 'ñ' differ here.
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
__attribute__((target("avx2"), aligned(64))) std::size_t buscar_avx2(const unsigned char* t, std::size_t i, std::size_t n,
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

#if defined(__SSE2__)
std::size_t buscar_sse2(const unsigned char* t, std::size_t i, std::size_t n, std::string_view aguja,
                        bool sin_mayusculas, const Sonda& s)
{
    const std::size_t m = aguja.size();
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
#if defined(__x86_64__)
    if (con_avx2())
        return buscar_avx2(t, desde, n, aguja, sin_mayusculas, s);
#endif
#if defined(__SSE2__)
    if (con_sse2())
        return buscar_sse2(t, desde, n, aguja, sin_mayusculas, s);
#endif
    return buscar_resto(t, desde, n, aguja, sin_mayusculas, s);
}

// Stores the needle with its mask already applied, the form that masked text is compared with. The
// mask needs a byte for each byte of the needle, and the needle at least one byte, as alcance
// takes size() - 1. One index must keep naming the same needle in agujas, mascaras and sondas.
void VariasAgujas::anadir(std::string_view aguja, std::string_view mascara)
{
    std::string con_mascara(aguja);
    for (std::size_t k = 0; k < aguja.size(); ++k)
        con_mascara[k] = static_cast<char>(con_mascara[k] | mascara[k]);
    sondas.push_back(sonda_con_mascara(con_mascara, mascara));
    alcance = std::max(alcance, aguja.size() - 1);
    agujas.push_back(std::move(con_mascara));
    mascaras.emplace_back(mascara);
}

namespace {

// The needle that starts at `j`, if one does: the scalar test, also for what the vector loop leaves.
std::size_t aguja_en(const unsigned char* t, std::size_t j, std::size_t n, const VariasAgujas& v)
{
    for (std::size_t k = 0; k < v.agujas.size(); ++k) {
        const Sonda& s = v.sondas[k];
        const std::string& aguja = v.agujas[k];
        const std::string& mascara = v.mascaras[k];
        if (j + aguja.size() > n || (t[j + s.pos_a] | s.mascara_a) != s.byte_a || (t[j + s.pos_b] | s.mascara_b) != s.byte_b)
            continue;
        std::size_t m = 0;
        while (m < aguja.size() && static_cast<char>(t[j + m] | static_cast<unsigned char>(mascara[m])) == aguja[m])
            ++m;
        if (m == aguja.size())
            return k;
    }
    return std::string_view::npos;
}

#if defined(__x86_64__)
// Each needle's two probe bytes compared at 32 starts at once; the starts where any needle's
// both agree are the only ones tested whole. The number of needles is fixed at compile time, so
// that the probes stay in registers. This and the other loops the search spends its time in start
// on a 64-byte line of their own: placed wherever the code before them ends, a change anywhere in
// the program moved them against the processor's fetch lines and cost a tenth of a search.
template <std::size_t K>
__attribute__((target("avx2"), aligned(64))) std::pair<std::size_t, std::size_t>
buscar_varias_avx2(const unsigned char* t, std::size_t i, std::size_t n, const VariasAgujas& v)
{
    __m256i byte_a[K], byte_b[K], mascara_a[K], mascara_b[K];
    for (std::size_t k = 0; k < K; ++k) {
        byte_a[k] = _mm256_set1_epi8(static_cast<char>(v.sondas[k].byte_a));
        byte_b[k] = _mm256_set1_epi8(static_cast<char>(v.sondas[k].byte_b));
        mascara_a[k] = _mm256_set1_epi8(static_cast<char>(v.sondas[k].mascara_a));
        mascara_b[k] = _mm256_set1_epi8(static_cast<char>(v.sondas[k].mascara_b));
    }
    for (; i + v.alcance + 32 <= n; i += 32) {
        __m256i alguna = _mm256_setzero_si256();
        for (std::size_t k = 0; k < K; ++k) {
            const Sonda& s = v.sondas[k];
            const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + s.pos_a)), mascara_a[k]);
            const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + s.pos_b)), mascara_b[k]);
            alguna = _mm256_or_si256(alguna, _mm256_and_si256(_mm256_cmpeq_epi8(a, byte_a[k]), _mm256_cmpeq_epi8(b, byte_b[k])));
        }
        auto mascara = static_cast<unsigned>(_mm256_movemask_epi8(alguna));
        while (mascara != 0) {
            const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(mascara));
            if (const std::size_t k = aguja_en(t, j, n, v); k != std::string_view::npos)
                return {j, k};
            mascara &= mascara - 1;
        }
    }
    for (; i < n; ++i)
        if (const std::size_t k = aguja_en(t, i, n, v); k != std::string_view::npos)
            return {i, k};
    return {std::string_view::npos, std::string_view::npos};
}
#endif

} // namespace

// Returns the start of the earliest match and the index of its needle in the order added, or npos
// twice.
std::pair<std::size_t, std::size_t> buscar_varias(std::string_view texto, std::size_t desde, const VariasAgujas& varias)
{
#if defined(__x86_64__)
    if (con_avx2()) {
        const auto* t = reinterpret_cast<const unsigned char*>(texto.data());
        // K must equal the number of needles, hence one instance per count. Other counts fall
        // through to the scalar loop below, which gives the same answer one start at a time.
        switch (varias.agujas.size()) {
        case 1: return buscar_varias_avx2<1>(t, desde, texto.size(), varias);
        case 2: return buscar_varias_avx2<2>(t, desde, texto.size(), varias);
        case 3: return buscar_varias_avx2<3>(t, desde, texto.size(), varias);
        case 4: return buscar_varias_avx2<4>(t, desde, texto.size(), varias);
        default: break;
        }
    }
#endif
    for (std::size_t i = desde; i < texto.size(); ++i)
        if (const std::size_t k = aguja_en(reinterpret_cast<const unsigned char*>(texto.data()), i, texto.size(), varias);
            k != std::string_view::npos)
            return {i, k};
    return {std::string_view::npos, std::string_view::npos};
}
