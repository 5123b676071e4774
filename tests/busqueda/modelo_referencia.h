#pragma once

// A slow, obviously correct model of reading and folding, written from the definitions and
// sharing no code with the engine: byte by byte, one character at a time.

#include "coincidencia.h"

#include <cstdint>
#include <random>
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

// Folded text: each character's own folded form, one after the other.
inline std::string plegado(const std::string& texto)
{
    std::string r;
    for (const auto& c : caracteres(texto))
        r += std::string(plegado_de(c));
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
        "é", "É", "ñ", "Ñ", "σ", "Σ", "ς", "İ", "ı", "\xE2\x84\xAA", "ſ", "ß", "ǅ", "€", "😀", "\xEF\xBB\xBF",
        "\xFF", "\xC3", "\xE2\x82", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", std::string("\0", 1).c_str()};
    std::uniform_int_distribution<std::size_t> cual(0, std::size(trozos) - 1);
    std::string s;
    for (std::size_t k = 0; k < piezas; ++k) {
        const std::size_t t = cual(azar);
        s += t + 1 == std::size(trozos) ? std::string("\0", 1) : std::string(trozos[t]);
    }
    return s;
}

} // namespace referencia
