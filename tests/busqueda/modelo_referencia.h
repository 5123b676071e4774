// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A slow, obviously correct model of reading and folding, written from the definitions and
// sharing no code with the engine: byte by byte, one character at a time. Its folding is a table
// of its own, written by hand for the characters its texts are made of, so that a wrong entry in
// the engine's case data cannot pass both.

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace referencia {

// The well-formed sequence at `i`, as its code point and length; length 0 when there is none.
// Straight from the table of well-formed byte sequences of the Unicode standard.
inline std::pair<char32_t, std::size_t> secuencia(const std::string& s, std::size_t i)
{
    auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0x100u; };
    auto en = [](unsigned x, unsigned lo, unsigned hi) { return x >= lo && x <= hi; };
    const unsigned c = b(0);
    if (c <= 0x7F)
        return {c, 1};
    if (en(c, 0xC2, 0xDF) && en(b(1), 0x80, 0xBF))
        return {((c & 0x1F) << 6) | (b(1) & 0x3F), 2};
    unsigned lo = 0x80, hi = 0xBF;
    if (c == 0xE0)
        lo = 0xA0;
    if (c == 0xED)
        hi = 0x9F;
    if (en(c, 0xE0, 0xEF) && en(b(1), lo, hi) && en(b(2), 0x80, 0xBF))
        return {((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F), 3};
    lo = c == 0xF0 ? 0x90 : 0x80;
    hi = c == 0xF4 ? 0x8F : 0xBF;
    if (en(c, 0xF0, 0xF4) && en(b(1), lo, hi) && en(b(2), 0x80, 0xBF) && en(b(3), 0x80, 0xBF))
        return {((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F), 4};
    return {0, 0};
}

inline std::string utf8_de(char32_t c)
{
    std::string r;
    if (c < 0x80) {
        r += static_cast<char>(c);
    } else if (c < 0x800) {
        r += static_cast<char>(0xC0 | (c >> 6));
        r += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        r += static_cast<char>(0xE0 | (c >> 12));
        r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        r += static_cast<char>(0xF0 | (c >> 18));
        r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        r += static_cast<char>(0x80 | (c & 0x3F));
    }
    return r;
}

// Windows-1252 as the WHATWG Encoding Standard's index gives it; the five holes are the C1
// controls of the same number.
inline char32_t windows_1252(unsigned char b)
{
    static const std::map<unsigned, char32_t> alto = {
        {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
        {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
        {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
        {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
        {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178}};
    const auto e = alto.find(b);
    return e != alto.end() ? e->second : b;
}

// One character of a file: its decoded form (an LF for every line end), and where its bytes are.
struct Caracter {
    std::string texto;
    std::size_t desde;
    std::size_t largo;
};

// A character that matches nothing: an unpaired surrogate or the odd last byte of UTF-16.
inline const std::string sin_pareja = "\xFF";

inline bool es_utf16(const std::string& s)
{
    return s.size() >= 2 && ((s[0] == '\xFF' && s[1] == '\xFE') || (s[0] == '\xFE' && s[1] == '\xFF'));
}

// Length of the mark a file starts with, which is no text: UTF-16's two bytes, UTF-8's three.
inline std::size_t marca(const std::string& s)
{
    return es_utf16(s) ? 2 : s.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
}

// The characters of a file's bytes, its mark left out, line ends not yet joined. Bytes that are
// no file (`de_archivo` false, a replacement) have no mark: a U+FEFF they start with is text.
inline std::vector<Caracter> caracteres_crudos(const std::string& s, bool de_archivo = true)
{
    std::vector<Caracter> r;
    if (de_archivo && es_utf16(s)) {
        const bool be = s[0] == '\xFE';
        auto u = [&](std::size_t i) -> unsigned {
            const unsigned a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
            return be ? (a << 8) | b : (b << 8) | a;
        };
        std::size_t i = 2;
        while (i + 1 < s.size()) {
            const unsigned a = u(i);
            if (a >= 0xD800 && a <= 0xDBFF && i + 3 < s.size() && u(i + 2) >= 0xDC00 && u(i + 2) <= 0xDFFF) {
                r.push_back({utf8_de(0x10000 + ((a - 0xD800) << 10) + (u(i + 2) - 0xDC00)), i, 4});
                i += 4;
            } else if (a >= 0xD800 && a <= 0xDFFF) {
                r.push_back({sin_pareja, i, 2});
                i += 2;
            } else {
                r.push_back({utf8_de(a), i, 2});
                i += 2;
            }
        }
        if (i < s.size())
            r.push_back({sin_pareja, i, 1});
        return r;
    }
    for (std::size_t i = de_archivo ? marca(s) : 0; i < s.size();) {
        const auto [c, largo] = secuencia(s, i);
        if (largo == 0) {
            r.push_back({utf8_de(windows_1252(static_cast<unsigned char>(s[i]))), i, 1});
            ++i;
        } else {
            r.push_back({s.substr(i, largo), i, largo});
            i += largo;
        }
    }
    return r;
}

// The characters of a file with each line end (LF, CR LF, lone CR) as one LF.
inline std::vector<Caracter> caracteres_de_archivo(const std::string& s, bool de_archivo = true)
{
    std::vector<Caracter> r;
    const auto cs = caracteres_crudos(s, de_archivo);
    for (std::size_t k = 0; k < cs.size(); ++k) {
        if (cs[k].texto == "\r" && k + 1 < cs.size() && cs[k + 1].texto == "\n") {
            r.push_back({"\n", cs[k].desde, cs[k].largo + cs[k + 1].largo});
            ++k;
        } else if (cs[k].texto == "\r") {
            r.push_back({"\n", cs[k].desde, cs[k].largo});
        } else {
            r.push_back(cs[k]);
        }
    }
    return r;
}

// The characters of a text (no mark, no line ends joined), each as its UTF-8 bytes.
inline std::vector<std::string> caracteres(const std::string& s)
{
    std::vector<std::string> r;
    for (std::size_t i = 0; i < s.size();) {
        const auto [c, largo] = secuencia(s, i);
        r.push_back(largo == 0 ? utf8_de(windows_1252(static_cast<unsigned char>(s[i]))) : s.substr(i, largo));
        i += largo == 0 ? 1 : largo;
    }
    return r;
}

inline bool valido(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t largo = secuencia(s, i).second;
        if (largo == 0)
            return false;
        i += largo;
    }
    return true;
}

// Decoded lines of a file, each with "\n" when it had a line end.
inline std::vector<std::string> lineas(const std::string& s)
{
    std::vector<std::string> r;
    std::string actual;
    for (const Caracter& c : caracteres_de_archivo(s)) {
        actual += c.texto;
        if (c.texto == "\n") {
            r.push_back(actual);
            actual.clear();
        }
    }
    if (!actual.empty())
        r.push_back(actual);
    return r;
}

// Where a character outside the model's own table turns up (the fuzzer makes any), its folded
// form comes from here; left empty, such a character is a fault of the test.
inline std::string (*plegado_fuera_de_tabla)(const std::string&) = nullptr;

// The full lower-case mapping of each character of `texto_aleatorio` (final sigma taken as
// sigma), and of those its broken sequences put together. ı, ſ, ß, µ, σ and μ are small letters
// already, with no other form of their own.
inline std::string plegado_de_caracter(const std::string& c)
{
    static const std::vector<std::string> sin_cambio = {"é", "ñ", "σ", "μ", "ı", "ſ", "ß", "µ", "€", "😀",
                                                        "\xEF\xBB\xBF", "\xE2\x82\x80" /* ₀ */, "\xE2\x82\x9F", "\xE2\x82\x81", "с", "р", "џ",
                                                        "\xE0\xA8\x80", "\xE0\xB4\x8A", "\xF0\x90\x80\x80" /* U+0A00, U+0D0A, U+10000 */, "ÿ", "â", "‚", "í",
                                                        "ô", "\xC2\xA0", "\xC2\x90", "\xC2\x81", "þ", sin_pareja};
    static const std::map<std::string, std::string> tabla = {
        {"É", "é"},
        {"Ñ", "ñ"},
        {"Σ", "σ"},
        {"ς", "σ"},
        {"Μ", "μ"},
        {"İ", "i\xCC\x87"},         // U+0130: "i" and COMBINING DOT ABOVE
        {"\xE2\x84\xAA", "k"},      // KELVIN SIGN
        {"ǅ", "ǆ"},
        {"ẞ", "ß"},
        {"À", "à"},                   // "\xC3" then "\x80" make one
        {"Ÿ", "ÿ"},                   // 0x9F in Windows-1252
        {"Ã", "ã"},                   // a stray 0xC3
        {"Á", "á"},                   // "\xC3" then "\x81" make one
    };
    if (c.size() == 1)
        return std::string(1, static_cast<char>(c[0] >= 'A' && c[0] <= 'Z' ? c[0] + 32 : c[0]));
    if (const auto encontrado = tabla.find(c); encontrado != tabla.end())
        return encontrado->second;
    for (const std::string& propio : sin_cambio)
        if (c == propio)
            return c;
    if (plegado_fuera_de_tabla == nullptr)
        throw std::logic_error("carácter fuera de la tabla del modelo: " + c);
    return plegado_fuera_de_tabla(c);
}

// Folded text: each character's own folded form, one after the other.
inline std::string plegado(const std::string& texto)
{
    std::string r;
    for (const auto& c : caracteres(texto))
        r += plegado_de_caracter(c);
    return r;
}

// Decoded lines of a file, each character folded when case does not matter.
inline std::vector<std::string> lineas_comparables(const std::string& bytes, bool sensible)
{
    std::vector<std::string> r;
    std::string actual;
    for (const Caracter& c : caracteres_de_archivo(bytes)) {
        actual += sensible ? c.texto : plegado_de_caracter(c.texto);
        if (c.texto == "\n") {
            r.push_back(actual);
            actual.clear();
        }
    }
    if (!actual.empty())
        r.push_back(actual);
    return r;
}

inline std::vector<std::uint64_t> lineas_que_coinciden(const std::string& bytes, const std::string& buscar, bool sensible)
{
    std::vector<std::uint64_t> r;
    const std::string aguja = sensible ? buscar : plegado(buscar);
    const auto ls = lineas_comparables(bytes, sensible);
    for (std::size_t k = 0; k < ls.size(); ++k)
        if (ls[k].find(aguja) != std::string::npos)
            r.push_back(k + 1);
    return r;
}

// `texto` (valid UTF-8) in the encoding of the file `bytes`, or nothing when it cannot be held
// there or the file is binary.
inline std::optional<std::string> codificado_para(const std::string& texto, const std::string& bytes)
{
    std::string r;
    if (es_utf16(bytes)) {
        const bool be = bytes[0] == '\xFE';
        auto unidad = [&](unsigned u) {
            r += static_cast<char>(be ? u >> 8 : u & 0xFF);
            r += static_cast<char>(be ? u & 0xFF : u >> 8);
        };
        for (std::size_t i = 0; i < texto.size();) {
            auto [c, largo] = secuencia(texto, i);
            i += largo;
            if (c >= 0x10000) {
                unidad(0xD800 + ((c - 0x10000) >> 10));
                unidad(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unidad(c);
            }
        }
        return r;
    }
    if (bytes.find('\0') != std::string::npos)
        return std::nullopt;
    if (valido(bytes))
        return texto;
    for (std::size_t i = 0; i < texto.size();) {
        auto [c, largo] = secuencia(texto, i);
        i += largo;
        bool hallado = false;
        for (unsigned b = 0; b < 256 && !hallado; ++b)
            if (windows_1252(static_cast<unsigned char>(b)) == c) {
                r += static_cast<char>(b);
                hallado = true;
            }
        if (!hallado)
            return std::nullopt;
    }
    return r;
}

// The replacement of a file by the model: whole characters, left to right, no overlap, line ends
// as one LF; the bytes of each occurrence replaced by the encoded text, every other byte kept.
inline std::optional<std::string> reemplazo_de_referencia(const std::string& bytes, const std::string& buscar,
                                                          bool sensible, const std::string& por)
{
    const std::optional<std::string> codificado = codificado_para(por, bytes);
    if (!codificado)
        return std::nullopt;
    const auto cs = caracteres_de_archivo(bytes);
    const std::string aguja = sensible ? buscar : plegado(buscar);
    std::string salida = bytes.substr(0, marca(bytes));
    // What the new file must read as: the old text, each occurrence as the replacement's text.
    std::string esperado;
    for (std::size_t i = 0; i < cs.size();) {
        std::string acumulado;
        std::size_t j = i;
        while (j < cs.size() && acumulado.size() < aguja.size()) {
            acumulado += sensible ? cs[j].texto : plegado_de_caracter(cs[j].texto);
            ++j;
        }
        if (acumulado == aguja) {
            salida += *codificado;
            for (const Caracter& c : caracteres_de_archivo(por, false))
                esperado += c.texto;
            i = j;
        } else {
            salida += bytes.substr(cs[i].desde, cs[i].largo);
            esperado += cs[i].texto;
            ++i;
        }
    }
    // Read again as a file, mark and all, and refused when it says anything else.
    std::string leido;
    for (const Caracter& c : caracteres_de_archivo(salida))
        leido += c.texto;
    if (leido != esperado)
        return std::nullopt;
    return salida;
}

// Random bytes that look like text: ASCII, line ends, accented and Greek letters, the letters
// with special folds, and now and then a broken sequence.
inline std::string texto_aleatorio(std::mt19937& azar, std::size_t piezas)
{
    static const char* const trozos[] = {
        "a", "b", "e", "i", "k", "s", "A", "I", "K", "S", " ", "  ", "\n", "\r", "\r\n", "hola", "HOLA",
        "é", "É", "ñ", "Ñ", "σ", "Σ", "ς", "İ", "ı", "\xE2\x84\xAA", "ſ", "ß", "ẞ", "µ", "μ", "Μ", "ǅ", "€", "😀", "\xEF\xBB\xBF",
        "\xFF", "\xC3", "\xE2\x82", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80",
        "a\xF1o", "\xD1", "\x9F", "\x81", "" /* a NUL byte, put in below */};
    std::uniform_int_distribution<std::size_t> cual(0, std::size(trozos) - 1);
    std::string s;
    for (std::size_t k = 0; k < piezas; ++k) {
        const std::size_t t = cual(azar);
        s += t + 1 == std::size(trozos) ? std::string("\0", 1) : std::string(trozos[t]);
    }
    return s;
}

// The same kind of text as UTF-16 with its mark, in either byte order: pairs, unpaired
// surrogates and now and then an odd last byte among the units.
inline std::string utf16_aleatorio(std::mt19937& azar, std::size_t piezas, bool big_endian)
{
    static const std::vector<std::vector<unsigned>> trozos = {
        {'h', 'o', 'l', 'a'}, {'H', 'O', 'L', 'A'}, {'a'}, {' '}, {'\n'}, {'\r'}, {'\r', '\n'}, {0xF1}, {0xD1},
        {0x3A3}, {0x3C2}, {0x130}, {0xD83D, 0xDE00}, {0xD800}, {0xDC00}, {0}, {0x0A00}, {0x0D0A}};
    std::uniform_int_distribution<std::size_t> cual(0, trozos.size() - 1);
    std::string s = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (std::size_t k = 0; k < piezas; ++k)
        for (const unsigned u : trozos[cual(azar)]) {
            s += static_cast<char>(big_endian ? u >> 8 : u & 0xFF);
            s += static_cast<char>(big_endian ? u & 0xFF : u >> 8);
        }
    if (azar() % 4 == 0)
        s += 'x';
    return s;
}

} // namespace referencia
