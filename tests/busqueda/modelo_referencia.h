// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A slow, obviously correct model of reading and folding, written from the definitions and
// sharing no code with the engine: byte by byte, one character at a time. Its folding is a table
// of its own, written by hand for the characters its texts are made of, so that a wrong entry in
// the engine's case data cannot pass both.

#include <cstdint>
#include <map>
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

// The characters of the decoded text (ill-formed bytes dropped), each as its UTF-8 bytes.
inline std::vector<std::string> caracteres(const std::string& s)
{
    std::vector<std::string> r;
    for (std::size_t i = 0; i < s.size();) {
        const auto [c, largo] = secuencia(s, i);
        if (largo == 0) {
            ++i;
            continue;
        }
        r.push_back(s.substr(i, largo));
        i += largo;
    }
    return r;
}

inline bool valido(const std::string& s)
{
    std::size_t total = 0;
    for (const auto& c : caracteres(s))
        total += c.size();
    return total == s.size();
}

// Decoded lines, each with "\n" when it had a line end.
inline std::vector<std::string> lineas(const std::string& s)
{
    std::vector<std::string> r;
    std::string actual;
    const auto cs = caracteres(s);
    for (std::size_t k = 0; k < cs.size(); ++k) {
        if (cs[k] == "\r" || cs[k] == "\n") {
            if (cs[k] == "\r" && k + 1 < cs.size() && cs[k + 1] == "\n")
                ++k;
            r.push_back(actual + "\n");
            actual.clear();
        } else {
            actual += cs[k];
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
                                                        "\xEF\xBB\xBF", "\xE2\x82\x80" /* ₀ */};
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

inline std::vector<std::uint64_t> lineas_que_coinciden(const std::string& bytes, const std::string& buscar, bool sensible)
{
    std::vector<std::uint64_t> r;
    const std::string aguja = sensible ? buscar : plegado(buscar);
    const auto ls = lineas(bytes);
    for (std::size_t k = 0; k < ls.size(); ++k)
        if ((sensible ? ls[k] : plegado(ls[k])).find(aguja) != std::string::npos)
            r.push_back(k + 1);
    return r;
}

// Random bytes that look like text: ASCII, line ends, accented and Greek letters, the letters
// with special folds, and now and then a broken sequence.
inline std::string texto_aleatorio(std::mt19937& azar, std::size_t piezas)
{
    static const char* const trozos[] = {
        "a", "b", "e", "i", "k", "s", "A", "I", "K", "S", " ", "  ", "\n", "\r", "\r\n", "hola", "HOLA",
        "é", "É", "ñ", "Ñ", "σ", "Σ", "ς", "İ", "ı", "\xE2\x84\xAA", "ſ", "ß", "ẞ", "µ", "μ", "Μ", "ǅ", "€", "😀", "\xEF\xBB\xBF",
        "\xFF", "\xC3", "\xE2\x82", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "" /* a NUL byte, put in below */};
    std::uniform_int_distribution<std::size_t> cual(0, std::size(trozos) - 1);
    std::string s;
    for (std::size_t k = 0; k < piezas; ++k) {
        const std::size_t t = cual(azar);
        s += t + 1 == std::size(trozos) ? std::string("\0", 1) : std::string(trozos[t]);
    }
    return s;
}

} // namespace referencia
