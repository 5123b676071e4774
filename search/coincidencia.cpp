// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "coincidencia.h"

#include "texto/codificacion.h"
#include "texto/fin_de_linea.h"
#include "texto/utf8.h"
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


LineasConTexto::LineasConTexto(const Patron& patron_, std::string_view bloque_, bool sin_decodificar_)
    : patron(patron_), bloque(bloque_), sin_decodificar(sin_decodificar_), proximo_crudo(patron.con_crudo ? patron.buscar_crudo(bloque, 0) : std::string_view::npos)
{
    proximo_disparador.resize(patron.disparadores.size());
    for (std::size_t d = 0; d < patron.disparadores.size(); ++d)
        proximo_disparador[d] = buscar_bytes(bloque, 0, patron.disparadores[d], false, patron.sondas_disparadores[d]);
}

std::optional<std::pair<std::size_t, std::size_t>> LineasConTexto::siguiente(std::size_t desde)
{
    // Candidates, each in a line worth a look: a raw match of the text (a sure match), or a
    // character that could fold into it (the line is then folded whole to decide).
    constexpr std::size_t ninguna = std::string_view::npos;
    const auto& disparadores = patron.disparadores;
    const auto& sondas = patron.sondas_disparadores;
    for (;;) {
        if (proximo_crudo < desde)
            proximo_crudo = patron.buscar_crudo(bloque, desde);
        for (std::size_t d = 0; d < disparadores.size(); ++d)
            if (proximo_disparador[d] < desde)
                proximo_disparador[d] = buscar_bytes(bloque, desde, disparadores[d], false, sondas[d]);

        std::size_t candidato = proximo_crudo;
        bool seguro = candidato != ninguna;
        for (const std::size_t p : proximo_disparador)
            if (p < candidato) {
                candidato = p;
                seguro = false;
            }
        if (candidato == ninguna)
            return std::nullopt;

        // Checked where it stands, without looking for the line around it: a line of many
        // triggers that start no match costs one pass over it. The text holds no line end, so a
        // match cannot run past one.
        if (!seguro && patron.disparador_al_inicio && !patron.plegado_empieza_con_buscado(bloque.substr(candidato))) {
            // Not here; another trigger further on the same line may still start a match.
            for (std::size_t d = 0; d < disparadores.size(); ++d)
                if (proximo_disparador[d] <= candidato)
                    proximo_disparador[d] = buscar_bytes(bloque, candidato + 1, disparadores[d], false, sondas[d]);
            continue;
        }
        std::size_t inicio = candidato;
        while (inicio > desde && bloque[inicio - 1] != '\n' && bloque[inicio - 1] != '\r')
            --inicio;
        const std::size_t fin = candidato + buscar_fin_de_linea(bloque.substr(candidato));
        std::string_view linea = bloque.substr(inicio, fin - inicio);
        thread_local std::string decodificada;
        if (!seguro && sin_decodificar)
            linea = texto_de_bytes(linea, decodificada);
        if (seguro || patron.disparador_al_inicio || patron.linea_coincide(linea))
            return std::pair{inicio, fin};
        // The line did not hold the text: go on after it.
        desde = fin == bloque.size() ? fin : fin + 1;
        if (desde >= bloque.size())
            return std::nullopt;
    }
}

namespace {

// The first bytes of `texto` (valid UTF-8): at least `n` of them, or all, ending on a character.
std::string_view principio(std::string_view texto, std::size_t n)
{
    return texto.substr(0, al_siguiente_caracter(texto, std::min(n, texto.size())));
}

// The last bytes of `texto` (valid UTF-8): at least `n` of them, or all, starting on a character.
std::string_view final_de(std::string_view texto, std::size_t n)
{
    return texto.substr(al_inicio_de_caracter(texto, texto.size() - std::min(n, texto.size())));
}

} // namespace

void TextoEnTrozos::anadir(std::string_view decodificado)
{
    if (encontrado)
        return;
    auto contiene = [&](std::string_view texto) {
        return patron.busca_en_bytes() ? LineasConTexto(patron, texto).siguiente(0).has_value()
                                       : patron.linea_coincide(texto);
    };
    // Folding goes character by character, so a match that crosses from one piece into the next
    // takes fewer characters than the text has bytes on each side: at most
    // `largo_maximo_de_ocurrencia()` bytes of each. Only that seam is copied; a larger piece is
    // searched where it lies.
    const std::size_t alcance = patron.largo_maximo_de_ocurrencia();
    const bool grande = decodificado.size() > alcance;
    costura.assign(cola);
    costura.append(grande ? principio(decodificado, alcance) : decodificado);
    encontrado = contiene(costura) || (grande && contiene(decodificado));
    cola.assign(final_de(grande ? decodificado : std::string_view(costura), alcance));
}
