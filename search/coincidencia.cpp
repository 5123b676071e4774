// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "coincidencia.h"

#include "texto/codificacion.h"
#include "texto/fin_de_linea.h"
#include "texto/utf16.h"
#include "texto/utf8.h"
#include "texto/windows_1252.h"
#include "plegado.h"

#include <algorithm>
#include <stdexcept>

Patron::Patron(std::string_view texto_buscar, bool case_sensitive) : sensible(case_sensitive)
{
    if (texto_buscar.empty())
        throw std::invalid_argument("el texto a buscar está vacío");
    if (sensible)
        buscado.assign(texto_buscar);
    else
        plegar(texto_buscar, buscado);
    sonda = preparar_sonda(buscado, !sensible);
    sin_fin_de_linea = buscado.find_first_of("\r\n") == std::string::npos;
    buscado_ascii = es_ascii(buscado);
    con_crudo = sensible || buscado_ascii;
    if (!sensible)
        preparar_disparadores();
    if (sin_fin_de_linea)
        preparar_formas();
}

namespace {

void anadir_una_vez(std::vector<std::string>& conjunto, char32_t c)
{
    std::string s = codificar_utf8(c);
    if (std::find(conjunto.begin(), conjunto.end(), s) == conjunto.end())
        conjunto.push_back(std::move(s));
}

// The characters whose folded form holds the character `f`: `f` itself first, when its own does.
// `exactas`, when given, tells whether each of them folds into exactly `f`.
std::vector<std::string> fuentes_de(std::string_view f, bool* exactas = nullptr)
{
    std::vector<std::string> fuentes;
    const std::string_view propio = plegado_de(f);
    if (propio.find(f) != std::string_view::npos)
        fuentes.emplace_back(f);
    if (exactas != nullptr)
        *exactas = propio == f;
    para_cada_plegado([&](char32_t c, std::string_view forma) {
        if (forma.find(f) == std::string_view::npos)
            return;
        if (exactas != nullptr)
            *exactas = *exactas && forma == f;
        anadir_una_vez(fuentes, c);
    });
    return fuentes;
}

} // namespace

void Patron::preparar_disparadores()
{
    // Characters above ASCII that fold into something the search text holds: a line with one of
    // them cannot be judged by its raw bytes and is folded whole.
    if (buscado_ascii) {
        para_cada_plegado([&](char32_t c, std::string_view forma) {
            for (const char b : forma)
                if (static_cast<unsigned char>(b) < 0x80 && buscado.find(b) != std::string::npos) {
                    anadir_una_vez(disparadores, c);
                    return;
                }
        });
    } else {
        // A match covers each character of the folded text, so a line that holds one must hold a
        // character whose folded form contains it. Of the characters above ASCII, the one with
        // the fewest such sources gives the fewest lines to fold.
        // Best: the first character, when it occurs once in the text and every character that
        // folds into it folds into exactly it. A match then starts right at a trigger, and is
        // checked there without folding the line.
        const std::size_t largo_primero = largo_caracter(static_cast<unsigned char>(buscado[0]));
        const std::string_view primero = std::string_view(buscado).substr(0, largo_primero);
        if (largo_primero > 1 && buscado.find(primero, 1) == std::string::npos) {
            bool exactas = false;
            std::vector<std::string> fuentes = fuentes_de(primero, &exactas);
            if (exactas) {
                disparadores = std::move(fuentes);
                disparador_al_inicio = true;
            }
        }
        for (std::size_t i = 0; !disparador_al_inicio && i < buscado.size();) {
            const std::size_t largo = largo_caracter(static_cast<unsigned char>(buscado[i]));
            const std::string_view f = std::string_view(buscado).substr(i, largo);
            i += largo;
            if (largo == 1)
                continue;
            std::vector<std::string> fuentes = fuentes_de(f);
            if (disparadores.empty() || fuentes.size() < disparadores.size())
                disparadores = std::move(fuentes);
        }
    }
    for (const std::string& d : disparadores)
        sondas_disparadores.push_back(preparar_sonda(d, false));
}

namespace {

// Bytes to look for, each with its mask (see `VariasAgujas`).
struct Escritura {
    std::string bytes;
    std::string mascara;
};

// Adds `bytes` to `escrituras`, into one already there that differs from it only in the bit 0x20
// of some bytes, when there is one: a capital and its small letter mostly differ so in
// Windows-1252 and in UTF-8 alike.
void anadir_escritura(std::vector<Escritura>& escrituras, std::string_view bytes)
{
    for (Escritura& e : escrituras) {
        if (e.bytes.size() != bytes.size())
            continue;
        bool cerca = true;
        for (std::size_t k = 0; k < bytes.size() && cerca; ++k) {
            const auto diferencia = static_cast<unsigned char>((e.bytes[k] ^ bytes[k]) & ~e.mascara[k]);
            cerca = diferencia == 0 || diferencia == 0x20;
        }
        if (!cerca)
            continue;
        for (std::size_t k = 0; k < bytes.size(); ++k)
            e.mascara[k] = static_cast<char>(e.mascara[k] | (e.bytes[k] ^ bytes[k]));
        return;
    }
    escrituras.push_back({std::string(bytes), std::string(bytes.size(), '\0')});
}

} // namespace

namespace {

// The characters each character of a text is written as in a file: itself, and when case does not
// matter, every character that folds into exactly it. From the text's start up to the first
// character that another folds into with more (`completo` then false): past it, an occurrence
// need not start where a writing of the others does.
struct FuentesDelTexto {
    std::vector<std::vector<std::string>> por_caracter;
    bool completo = true;
};

FuentesDelTexto fuentes_del_texto(std::string_view buscado, bool sensible)
{
    FuentesDelTexto fuentes;
    for (std::size_t i = 0; i < buscado.size();) {
        const std::size_t largo = largo_caracter(static_cast<unsigned char>(buscado[i]));
        const std::string_view c = buscado.substr(i, largo);
        i += largo;
        std::vector<std::string> de_c{std::string(c)};
        if (!sensible) {
            bool exactas = false;
            de_c = fuentes_de(c, &exactas);
            if (!exactas) {
                fuentes.completo = false;
                break;
            }
            // The folding table lists the characters above ASCII only: a small ASCII letter's
            // capital is one more.
            if (largo == 1 && c[0] >= 'a' && c[0] <= 'z')
                de_c.emplace_back(1, static_cast<char>(c[0] - 32));
        }
        fuentes.por_caracter.push_back(std::move(de_c));
    }
    return fuentes;
}

// The ways of writing the text's start in the undecoded bytes of a file read in `codificacion`.
VariasAgujas formas_de(const FuentesDelTexto& fuentes, Codificacion codificacion)
{
    // Each way is a choice of one writing per character, so they multiply: past this many, one
    // pass over the bytes would cost more than decoding them.
    constexpr std::size_t maximo = 4;
    std::vector<Escritura> prefijos{{}};
    std::size_t caracteres = 0;
    for (; caracteres < fuentes.por_caracter.size(); ++caracteres) {
        std::vector<Escritura> maneras;
        for (const std::string& f : fuentes.por_caracter[caracteres]) {
            const char32_t punto = leer_utf8(f);
            if (es_utf16(codificacion)) {
                std::string unidades;
                anadir_utf16(punto, codificacion == Codificacion::utf16be, unidades);
                anadir_escritura(maneras, unidades);
                continue;
            }
            anadir_escritura(maneras, f);
            if (punto >= 0x80)
                if (const auto legado = byte_windows_1252(punto))
                    anadir_escritura(maneras, std::string(1, static_cast<char>(*legado)));
        }
        if (prefijos.size() * maneras.size() > maximo)
            break;
        std::vector<Escritura> siguientes;
        for (const Escritura& p : prefijos)
            for (const Escritura& m : maneras)
                siguientes.push_back({p.bytes + m.bytes, p.mascara + m.mascara});
        prefijos = std::move(siguientes);
    }
    // One character of a longer text (a "p" before an "i", which "İ" folds into with more) is
    // too common a start: decoding costs less than trying every one.
    const bool entero = fuentes.completo && caracteres == fuentes.por_caracter.size();
    VariasAgujas varias;
    if (entero || caracteres >= 2)
        for (const Escritura& p : prefijos)
            varias.anadir(p.bytes, p.mascara);
    return varias;
}

} // namespace

void Patron::preparar_formas()
{
    const FuentesDelTexto fuentes = fuentes_del_texto(buscado, sensible);
    // An ASCII text is found in a file's bytes without them (`con_crudo`, `disparadores`).
    if (!buscado_ascii)
        formas[0] = formas_de(fuentes, Codificacion::utf8);
    formas[1] = formas_de(fuentes, Codificacion::utf16le);
    formas[2] = formas_de(fuentes, Codificacion::utf16be);
}

bool Patron::linea_coincide(std::string_view linea) const
{
    if (sensible)
        return linea.find(buscado) != std::string_view::npos;
    if (es_ascii(linea))
        // A line of ASCII alone cannot hold a text whose folded form has bytes above ASCII.
        return buscado_ascii && buscar_bytes(linea, 0, buscado, true, sonda) != std::string_view::npos;
    thread_local std::string plegada;
    plegada.clear();
    plegar(linea, plegada);
    return plegada.find(buscado) != std::string::npos;
}

std::optional<std::size_t> Patron::coincide_al_inicio(std::string_view texto) const
{
    if (sensible) {
        if (texto.substr(0, buscado.size()) == buscado)
            return buscado.size();
        return std::nullopt;
    }
    std::size_t i = 0;
    std::size_t comparados = 0;
    while (comparados < buscado.size()) {
        if (i >= texto.size())
            return std::nullopt;
        const std::size_t largo = largo_caracter(static_cast<unsigned char>(texto[i]));
        const std::string_view forma = plegado_de(texto.substr(i, largo));
        if (std::string_view(buscado).substr(comparados, forma.size()) != forma)
            return std::nullopt;
        comparados += forma.size();
        i += largo;
    }
    return i;
}

bool Patron::plegado_empieza_con_buscado(std::string_view texto) const
{
    std::size_t i = 0;
    std::size_t comparados = 0;
    while (comparados < buscado.size()) {
        if (i >= texto.size())
            return false;
        const std::size_t largo = largo_caracter(static_cast<unsigned char>(texto[i]));
        const std::string_view forma = plegado_de(texto.substr(i, largo));
        // The last character's folded form may reach past the text, as in a line's folded form.
        const std::size_t n = std::min(forma.size(), buscado.size() - comparados);
        if (std::string_view(buscado).substr(comparados, n) != forma.substr(0, n))
            return false;
        comparados += n;
        i += largo;
    }
    return true;
}

namespace {

// The character that starts at `i` of the code units `bytes`: how many bytes it takes there (0
// when none is left), its UTF-8 in `utf8`. An unpaired surrogate is its three bytes, as decoded.
std::size_t caracter_en_utf16(std::string_view bytes, std::size_t i, bool big_endian, char (&utf8)[4],
                              std::size_t& largo_utf8)
{
    if (i + 2 > bytes.size())
        return 0;
    char32_t punto = unidad_utf16(bytes.data() + i, big_endian);
    std::size_t largo = 2;
    if (es_surrogate_alto(punto) && i + 4 <= bytes.size()) {
        const char16_t bajo = unidad_utf16(bytes.data() + i + 2, big_endian);
        if (es_surrogate_bajo(bajo)) {
            punto = de_surrogates(punto, bajo);
            largo = 4;
        }
    }
    largo_utf8 = static_cast<std::size_t>(escribir_utf8(punto, utf8) - utf8);
    return largo;
}

} // namespace

bool Patron::empieza_en_bytes(std::string_view bytes, std::size_t i, Codificacion codificacion) const
{
    std::size_t comparados = 0;
    while (comparados < buscado.size()) {
        if (i >= bytes.size())
            return false;
        char utf8[4];
        std::size_t largo_utf8 = 0;
        const std::size_t largo = es_utf16(codificacion)
                                      ? caracter_en_utf16(bytes, i, codificacion == Codificacion::utf16be, utf8, largo_utf8)
                                      : caracter_en_bytes(bytes, i, utf8, largo_utf8);
        if (largo == 0)
            return false;
        i += largo;
        const std::string_view caracter(utf8, largo_utf8);
        const std::string_view forma = sensible ? caracter : plegado_de(caracter);
        // The last character's folded form may reach past the text, as in a line's folded form.
        const std::size_t n = sensible ? forma.size() : std::min(forma.size(), buscado.size() - comparados);
        if (std::string_view(buscado).substr(comparados, n) != forma.substr(0, n))
            return false;
        comparados += n;
    }
    return true;
}

std::optional<std::pair<std::size_t, std::size_t>> Patron::siguiente_ocurrencia(std::string_view texto,
                                                                                std::size_t desde) const
{
    if (sensible) {
        const std::size_t p = texto.find(buscado, desde);
        if (p == std::string_view::npos)
            return std::nullopt;
        return std::pair{p, p + buscado.size()};
    }
    const auto primero = static_cast<unsigned char>(buscado.front());
    std::size_t i = desde;
    while (i < texto.size()) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // An ASCII character folds to one ASCII byte: most starts are ruled out by that byte alone.
        if (c < 0x80 && static_cast<unsigned char>(minuscula_ascii(c)) != primero) {
            ++i;
            continue;
        }
        if (const auto largo = coincide_al_inicio(texto.substr(i)))
            return std::pair{i, i + *largo};
        i += largo_caracter(c);
    }
    return std::nullopt;
}

std::size_t Patron::buscar_crudo(std::string_view texto, std::size_t desde) const
{
    return buscar_bytes(texto, desde, buscado, !sensible, sonda);
}
