// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lectura_utf8.h"

#include "busqueda_bytes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>


#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

bool es_continuacion(unsigned char c) { return (c & 0xC0) == 0x80; }

#if defined(__x86_64__)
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
#endif

// Offset of the first byte >= 0x80 in [p, p + n), or n.
std::size_t primer_no_ascii(const unsigned char* p, std::size_t n)
{
#if defined(__x86_64__)
    if (con_avx2())
        return primer_no_ascii_avx2(p, n);
#endif
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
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

} // namespace

std::size_t longitud_secuencia_utf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n == 0)
        return 0;
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return n >= 2 && es_continuacion(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3)
            return 0;
        // The second byte's range excludes overlongs after E0 and surrogates after ED.
        const unsigned char bajo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char alto = c == 0xED ? 0x9F : 0xBF;
        return p[1] >= bajo && p[1] <= alto && es_continuacion(p[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4)
            return 0;
        // After F0 no overlongs, after F4 nothing past U+10FFFF.
        const unsigned char bajo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char alto = c == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= bajo && p[1] <= alto && es_continuacion(p[2]) && es_continuacion(p[3]) ? 4 : 0;
    }
    return 0;
}

std::string codificar_utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (c >> 18)));
        s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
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

#if defined(__x86_64__)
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

namespace {

// Code points of the bytes 0x80 to 0x9F in Windows-1252, as the WHATWG Encoding Standard gives
// them; 0xA0 to 0xFF are their own code points.
constexpr std::array<char16_t, 32> windows_1252_alto = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The UTF-8 of each byte from 0x80 up, read as Windows-1252.
struct Utf8Corto {
    std::uint8_t largo;
    char bytes[3];
};
const std::array<Utf8Corto, 128>& utf8_de_windows_1252()
{
    static const std::array<Utf8Corto, 128> tabla = [] {
        std::array<Utf8Corto, 128> t{};
        for (unsigned b = 0x80; b < 0x100; ++b) {
            const std::string u = codificar_utf8(caracter_windows_1252(static_cast<unsigned char>(b)));
            t[b - 0x80].largo = static_cast<std::uint8_t>(u.size());
            std::memcpy(t[b - 0x80].bytes, u.data(), u.size());
        }
        return t;
    }();
    return tabla;
}

bool es_surrogate_alto(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool es_surrogate_bajo(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

char16_t unidad(const char* p, bool big_endian)
{
    const auto a = static_cast<unsigned char>(p[0]);
    const auto b = static_cast<unsigned char>(p[1]);
    return static_cast<char16_t>(big_endian ? (a << 8) | b : (b << 8) | a);
}

// A surrogate written as if it were a character: three bytes that no valid UTF-8 holds.
void anadir_surrogate(char16_t u, std::string& destino)
{
    destino.push_back(static_cast<char>(0xE0 | (u >> 12)));
    destino.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    destino.push_back(static_cast<char>(0x80 | (u & 0x3F)));
}

// The odd last byte of a UTF-16 file: kept apart, as a character that matches nothing.
constexpr char16_t byte_suelto_utf16 = 0xDFFF;

// How many bytes at the end of decoded UTF-16, where every lead byte starts a whole character
// (a surrogate's three bytes included), belong to a character the end cuts.
std::size_t caracter_cortado(std::string_view texto)
{
    for (std::size_t atras = 1; atras <= 3 && atras <= texto.size(); ++atras) {
        const auto c = static_cast<unsigned char>(texto[texto.size() - atras]);
        if (c < 0x80)
            return 0;
        if (c >= 0xC0)
            return largo_caracter(c) > atras ? atras : 0;
    }
    return 0;
}

} // namespace

char32_t caracter_windows_1252(unsigned char b)
{
    return b >= 0x80 && b < 0xA0 ? windows_1252_alto[b - 0x80] : b;
}

std::optional<unsigned char> byte_windows_1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (std::size_t k = 0; k < windows_1252_alto.size(); ++k)
        if (windows_1252_alto[k] == c)
            return static_cast<unsigned char>(0x80 + k);
    return std::nullopt;
}

Codificacion codificacion_por_marca(std::string_view inicio)
{
    if (inicio.size() >= 2 && inicio[0] == '\xFF' && inicio[1] == '\xFE')
        return Codificacion::utf16le;
    if (inicio.size() >= 2 && inicio[0] == '\xFE' && inicio[1] == '\xFF')
        return Codificacion::utf16be;
    return Codificacion::utf8;
}

void decodificar_bytes(std::string_view bytes, std::string& destino)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto& tabla = utf8_de_windows_1252();
    // At most three bytes of UTF-8 for each byte read; written through a pointer, and trimmed after.
    const std::size_t antes = destino.size();
    destino.resize(antes + 3 * n + 16);
    char* salida = destino.data() + antes;
    // One byte above ASCII at `i`: a well-formed sequence as it is, else its legacy character.
    auto alto = [&](std::size_t& i) {
        const unsigned char c = p[i];
        // In a legacy page the next byte is mostly a letter: no sequence can start here.
        if (c >= 0xC2 && c <= 0xF4 && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            const std::size_t largo = longitud_secuencia_utf8(std::string_view(bytes.data() + i, n - i));
            if (largo > 0) {
                std::memcpy(salida, p + i, largo);
                salida += largo;
                i += largo;
                return;
            }
        }
        const Utf8Corto& u = tabla[c - 0x80];
        std::memcpy(salida, u.bytes, 3);
        salida += u.largo;
        ++i;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(salida), v);
        const unsigned mascara = static_cast<unsigned>(_mm_movemask_epi8(v));
        if (mascara == 0) {
            salida += 16;
            i += 16;
            continue;
        }
        // The ASCII before the first byte above it is already written.
        const unsigned ascii = static_cast<unsigned>(__builtin_ctz(mascara));
        salida += ascii;
        i += ascii;
        alto(i);
    }
#endif
    while (i < n) {
        if (p[i] < 0x80)
            *salida++ = static_cast<char>(p[i++]);
        else
            alto(i);
    }
    destino.resize(static_cast<std::size_t>(salida - destino.data()));
}

std::size_t decodificar_utf16(std::string_view bytes, bool big_endian, bool final, std::string& destino)
{
    const std::size_t n = bytes.size();
    const char* p = bytes.data();
    // At most three bytes of UTF-8 for each unit of two (a pair of four takes four).
    const std::size_t antes = destino.size();
    destino.resize(antes + n / 2 * 3 + 3);
    char* salida = destino.data() + antes;
    auto poner = [&](char32_t c) {
        if (c < 0x80) {
            *salida++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *salida++ = static_cast<char>(0xC0 | (c >> 6));
            *salida++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Surrogates too, as the three bytes they would take: no valid UTF-8 holds them.
            *salida++ = static_cast<char>(0xE0 | (c >> 12));
            *salida++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *salida++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *salida++ = static_cast<char>(0xF0 | (c >> 18));
            *salida++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *salida++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *salida++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    std::size_t i = 0;
    while (i + 2 <= n) {
#if defined(__SSE2__)
        // Runs of ASCII, much of the text in the files this tool meets, 8 units at a time.
        while (i + 16 <= n) {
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
        const char16_t u = unidad(p + i, big_endian);
        if (!es_surrogate_alto(u)) {
            poner(u);
            i += 2;
            continue;
        }
        if (i + 4 > n && !final)
            break;
        const char16_t v = i + 4 <= n ? unidad(p + i + 2, big_endian) : 0;
        if (es_surrogate_bajo(v)) {
            poner(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
            i += 4;
        } else {
            poner(u);
            i += 2;
        }
    }
    if (i < n && final && i + 2 > n) {
        poner(byte_suelto_utf16);
        i = n;
    }
    destino.resize(static_cast<std::size_t>(salida - destino.data()));
    return i;
}

std::size_t decodificar_con_origen(std::string_view bytes, Codificacion codificacion, bool final, std::string& destino,
                                   std::vector<std::uint32_t>& origen)
{
    const std::size_t n = bytes.size();
    const bool utf16 = codificacion != Codificacion::utf8;
    const bool big_endian = codificacion == Codificacion::utf16be;
    const std::size_t ancho = utf16 ? 2 : 1;
    // The code unit at `i`, or a value no unit has when it is cut.
    auto en = [&](std::size_t i) -> char32_t {
        if (i + ancho > n)
            return 0x110000;
        return utf16 ? unidad(bytes.data() + i, big_endian) : static_cast<unsigned char>(bytes[i]);
    };
    const auto& tabla = utf8_de_windows_1252();
    // A sequence that the bytes to come could complete is left for them.
    const std::size_t limite = final || utf16 ? n : n - secuencia_cortada(bytes);
    std::size_t i = 0;
    while (i < limite) {
        const std::size_t antes = destino.size();
        std::size_t largo;
        const char32_t c = en(i);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && en(i + ancho) == 0x110000 && !final)
                break;
            largo = c == '\r' && en(i + ancho) == '\n' ? 2 * ancho : ancho;
            destino.push_back('\n');
        } else if (utf16) {
            const char32_t d = en(i + 2);
            if ((c == 0x110000 || (es_surrogate_alto(static_cast<char16_t>(c)) && d == 0x110000)) && !final)
                break;
            if (c == 0x110000) {
                anadir_surrogate(byte_suelto_utf16, destino);
                largo = n - i;
            } else if (es_surrogate_alto(static_cast<char16_t>(c)) && d != 0x110000 && es_surrogate_bajo(static_cast<char16_t>(d))) {
                destino += codificar_utf8(0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
                largo = 4;
            } else if (es_surrogate_alto(static_cast<char16_t>(c)) || es_surrogate_bajo(static_cast<char16_t>(c))) {
                anadir_surrogate(static_cast<char16_t>(c), destino);
                largo = 2;
            } else {
                destino += codificar_utf8(c);
                largo = 2;
            }
        } else {
            largo = longitud_secuencia_utf8(bytes.substr(i, limite - i));
            if (largo == 0) {
                const Utf8Corto& u = tabla[c - 0x80];
                destino.append(u.bytes, u.largo);
                largo = 1;
            } else {
                destino.append(bytes.data() + i, largo);
            }
        }
        origen.insert(origen.end(), destino.size() - antes, static_cast<std::uint32_t>(i));
        i += largo;
    }
    return i;
}

std::size_t buscar_fin_de_linea(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
#if defined(__SSE2__)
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
    for (; i + 16 <= n; i += 16) {
        const int mascara = _mm_movemask_epi8(fines(i));
        if (mascara != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mascara)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == '\n' || p[i] == '\r')
            return i;
    return n;
}

std::optional<std::size_t> largo_fin_de_linea(std::string_view bytes, std::size_t i, bool hay_mas)
{
    if (bytes[i] == '\n')
        return 1;
    if (i + 1 < bytes.size())
        return bytes[i + 1] == '\n' ? 2 : 1;
    if (hay_mas)
        return std::nullopt;
    return 1;
}

namespace {

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t contar_lf_avx2(const unsigned char* p, std::size_t n)
{
    std::size_t cuenta = 0;
    std::size_t i = 0;
    const __m256i lf = _mm256_set1_epi8('\n');
    while (i + 32 <= n) {
        // Each byte of the sum counts up to 255 matches before it is folded into `cuenta`.
        __m256i suma = _mm256_setzero_si256();
        const std::size_t tope = std::min(n - 31, i + 255 * 32);
        for (; i < tope; i += 32)
            suma = _mm256_sub_epi8(suma,
                                   _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), lf));
        const __m256i parcial = _mm256_sad_epu8(suma, _mm256_setzero_si256());
        cuenta += static_cast<std::size_t>(_mm256_extract_epi64(parcial, 0) + _mm256_extract_epi64(parcial, 1) +
                                           _mm256_extract_epi64(parcial, 2) + _mm256_extract_epi64(parcial, 3));
    }
    for (; i < n; ++i)
        cuenta += p[i] == '\n';
    return cuenta;
}
#endif

std::size_t contar_lf(const unsigned char* p, std::size_t n)
{
#if defined(__x86_64__)
    if (con_avx2())
        return contar_lf_avx2(p, n);
#endif
    std::size_t cuenta = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        __m128i suma = _mm_setzero_si128();
        const std::size_t tope = std::min(n - 15, i + 255 * 16);
        for (; i < tope; i += 16)
            suma = _mm_sub_epi8(suma, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf));
        const __m128i parcial = _mm_sad_epu8(suma, _mm_setzero_si128());
        cuenta += static_cast<std::size_t>(_mm_cvtsi128_si32(parcial)) +
                  static_cast<std::size_t>(_mm_extract_epi16(parcial, 4));
    }
#endif
    for (; i < n; ++i)
        cuenta += p[i] == '\n';
    return cuenta;
}

} // namespace

std::size_t contar_fines_de_linea(std::string_view bytes)
{
    std::size_t cuenta = contar_lf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // CRs are rare in the files this tool meets; only look at them when there is one.
    const void* primer_cr = std::memchr(bytes.data(), '\r', bytes.size());
    if (primer_cr == nullptr)
        return cuenta;
    for (std::size_t i = static_cast<std::size_t>(static_cast<const char*>(primer_cr) - bytes.data());
         i < bytes.size(); ++i)
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            ++cuenta;
    return cuenta;
}

std::size_t secuencia_cortada(std::string_view bytes)
{
    for (std::size_t atras = 1; atras <= 3 && atras <= bytes.size(); ++atras) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - atras;
        if (p[0] < 0x80)
            return 0;
        if (p[0] < 0xC0)
            continue;
        if (p[0] < 0xC2 || p[0] > 0xF4 || largo_caracter(p[0]) <= atras)
            return 0;
        // The second byte's range is the lead's own (no overlongs, surrogates or values past
        // U+10FFFF); any later one is a continuation.
        const unsigned char bajo = p[0] == 0xE0 ? 0xA0 : p[0] == 0xF0 ? 0x90 : 0x80;
        const unsigned char alto = p[0] == 0xED ? 0x9F : p[0] == 0xF4 ? 0x8F : 0xBF;
        if (atras >= 2 && (p[1] < bajo || p[1] > alto))
            return 0;
        if (atras == 3 && !es_continuacion(p[2]))
            return 0;
        return atras;
    }
    return 0;
}

LectorBloques::LectorBloques(std::vector<char>& memoria_, std::uint64_t tamano_, std::uint64_t desde_,
                             const TamanosLectura& tamanos, Codificacion codificacion_, bool sin_decodificar_)
    : memoria(memoria_), limite(tamanos.limite_de_bloque), tamano(tamano_), desde(desde_),
      codificacion(desde_ == 0 ? Codificacion::utf8 : codificacion_), por_decidir(desde_ == 0),
      sin_decodificar(sin_decodificar_)
{
    // Four bytes hold any character whose fate is still open at the end of a buffer.
    if (tamanos.bloque_inicial < 4 || tamanos.bloque_inicial > tamanos.limite_de_bloque)
        throw std::invalid_argument("tamaños de lectura imposibles");
    // A buffer grown on an earlier file is reused as it is, unless it is past this reader's limit.
    if (memoria.size() < tamanos.bloque_inicial || memoria.size() > limite)
        memoria.resize(tamanos.bloque_inicial);
}

void LectorBloques::decidir_codificacion()
{
    por_decidir = false;
    codificacion = codificacion_por_marca(std::string_view(memoria.data(), fin));
    if (codificacion == Codificacion::utf8)
        return;
    // The bytes already in the buffer are code units: they go through the decoding, the mark left out.
    crudo16.assign(memoria.data() + 2, fin - 2);
    fin = 0;
}

bool LectorBloques::llenar(ManejoNativo archivo)
{
    if (codificacion != Codificacion::utf8)
        return llenar_utf16(archivo);
    while (fin < memoria.size() && !fin_de_archivo) {
        // Once the size the file had when opened is read, the read that would return 0 is
        // saved: on many small files it is a good part of the cost of the pass. It also ends
        // a piece of a file at the piece's end.
        if (tamano > 0 && leidos == tamano) {
            fin_de_archivo = true;
            break;
        }
        std::size_t pedir = memoria.size() - fin;
        if (tamano > 0)
            pedir = static_cast<std::size_t>(std::min<std::uint64_t>(pedir, tamano - leidos));
        const std::int64_t n = leer_en(archivo, memoria.data() + fin, pedir, desde + leidos);
        if (n < 0) {
            fallo = true;
            return false;
        }
        if (n == 0) {
            fin_de_archivo = true;
        } else {
            fin += static_cast<std::size_t>(n);
            leidos += static_cast<std::size_t>(n);
        }
        if (por_decidir && (leidos >= 2 || fin_de_archivo)) {
            decidir_codificacion();
            if (codificacion != Codificacion::utf8) {
                fin_de_crudo = fin_de_archivo;
                fin_de_archivo = false;
                return llenar_utf16(archivo);
            }
        }
    }
    return true;
}

bool LectorBloques::llenar_utf16(ManejoNativo archivo)
{
    const bool big_endian = codificacion == Codificacion::utf16be;
    while (fin < memoria.size() && !fin_de_archivo) {
        if (!pendiente16.empty()) {
            const std::size_t n = std::min(pendiente16.size(), memoria.size() - fin);
            std::memcpy(memoria.data() + fin, pendiente16.data(), n);
            pendiente16.erase(0, n);
            fin += n;
            continue;
        }
        if (!crudo16.empty() || fin_de_crudo) {
            const std::size_t tomado = decodificar_utf16(crudo16, big_endian, fin_de_crudo, pendiente16);
            crudo16.erase(0, tomado);
            if (fin_de_crudo && pendiente16.empty()) {
                fin_de_archivo = true;
                break;
            }
            if (!pendiente16.empty())
                continue;
        }
        if (tamano > 0 && leidos == tamano) {
            fin_de_crudo = true;
            continue;
        }
        // Read about as much as fits once decoded; ASCII takes half its bytes.
        std::size_t pedir = std::max<std::size_t>(16, (memoria.size() - fin) * 2);
        if (tamano > 0)
            pedir = static_cast<std::size_t>(std::min<std::uint64_t>(pedir, tamano - leidos));
        const std::size_t antes = crudo16.size();
        crudo16.resize(antes + pedir);
        const std::int64_t n = leer_en(archivo, crudo16.data() + antes, pedir, desde + leidos);
        if (n < 0) {
            fallo = true;
            return false;
        }
        crudo16.resize(antes + static_cast<std::size_t>(n));
        leidos += static_cast<std::size_t>(n);
        if (n == 0)
            fin_de_crudo = true;
    }
    return true;
}

std::string_view LectorBloques::como_texto(std::string_view bloque, bool lineas_enteras)
{
    en_bruto = codificacion == Codificacion::utf8 && sin_decodificar && lineas_enteras;
    if (en_bruto || codificacion != Codificacion::utf8 || es_utf8_valido(bloque))
        return bloque;
    thread_local std::string texto;
    texto.clear();
    decodificar_bytes(bloque, texto);
    return texto;
}

std::optional<std::string_view> LectorBloques::siguiente(ManejoNativo archivo)
{
    for (;;) {
        // Move the unfinished last line to the front; grow only when it fills the buffer.
        if (inicio > 0) {
            std::memmove(memoria.data(), memoria.data() + inicio, fin - inicio);
            fin -= inicio;
            inicio = 0;
        }
        if (fin == memoria.size() && memoria.size() < limite)
            memoria.resize(std::min(memoria.size() * 2, limite));
        std::size_t guardados = fin;
        if (!llenar(archivo))
            return std::nullopt;
        // The bytes kept from before may have been taken for code units.
        guardados = std::min(guardados, fin);
        if (tras_cr && fin > 0) {
            // The block before ended with a CR: an LF right after it belongs to that line end.
            tras_cr = false;
            if (memoria[0] == '\n') {
                std::memmove(memoria.data(), memoria.data() + 1, fin - 1);
                --fin;
            }
            guardados = 0;
        }
        if (fin_de_archivo) {
            if (fin == 0)
                return std::nullopt;
            inicio = fin;
            es_final = true;
            es_parcial = false;
            return como_texto(std::string_view(memoria.data(), fin), true);
        }
        // The bytes kept from before hold no line end, so only the new ones are looked at: first
        // forwards, which is quick over a long line, then backwards for the last one.
        const std::string_view nuevos(memoria.data() + guardados, fin - guardados);
        std::size_t ultimo = buscar_fin_de_linea(nuevos) == nuevos.size() ? guardados : fin;
        while (ultimo > guardados && memoria[ultimo - 1] != '\n' && memoria[ultimo - 1] != '\r')
            --ultimo;
        es_parcial = false;
        if (ultimo == guardados) {
            if (fin < memoria.size() || memoria.size() < limite)
                continue;
            // One line fills the largest buffer: it is handed over in pieces, each ending on a
            // whole character, so that each decodes on its own. A sequence that the end of the
            // buffer cuts (at most three bytes) waits at the front of the next piece.
            es_parcial = true;
            const std::string_view lleno(memoria.data(), fin);
            inicio = fin - (codificacion == Codificacion::utf8 ? secuencia_cortada(lleno) : caracter_cortado(lleno));
            return como_texto(std::string_view(memoria.data(), inicio), false);
        }
        // A CR as the last byte read: whether an LF follows it is told by the next block, which
        // then drops that LF.
        tras_cr = memoria[ultimo - 1] == '\r' && ultimo == fin;
        inicio = ultimo;
        return como_texto(std::string_view(memoria.data(), ultimo), true);
    }
}
