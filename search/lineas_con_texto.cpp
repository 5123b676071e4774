// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// The lines of a buffer that hold the text, and the text of a file seen in pieces: the matcher at
// work, once `Patron` (coincidencia.cpp) has made its forms.

#include "coincidencia.h"

#include "texto/codificacion.h"
#include "texto/fin_de_linea.h"
#include "texto/utf16.h"
#include "texto/utf8.h"

#include <algorithm>

LineasConTexto::LineasConTexto(const Patron& patron_, std::string_view bloque_, bool sin_decodificar_,
                               Codificacion codificacion)
    : patron(patron_), bloque(bloque_), sin_decodificar(sin_decodificar_), crudo(codificacion),
      por_formas(sin_decodificar && !patron.formas_en(crudo).agujas.empty()),
      proximo_crudo(por_formas ? buscar_varias(bloque, 0, patron.formas_en(crudo)).first
                    : patron.con_crudo ? patron.buscar_crudo(bloque, 0)
                                       : std::string_view::npos)
{
    if (por_formas)
        return;
    proximo_disparador.resize(patron.disparadores.size());
    for (std::size_t d = 0; d < patron.disparadores.size(); ++d)
        proximo_disparador[d] = buscar_bytes(bloque, 0, patron.disparadores[d], false, patron.sondas_disparadores[d]);
}

std::optional<std::pair<std::size_t, std::size_t>> LineasConTexto::siguiente(std::size_t desde)
{
    // Candidates, each in a line worth a look: a raw match of the text (a sure match), or a
    // character that could fold into it (the line is then folded whole to decide).
    constexpr std::size_t ninguna = std::string_view::npos;
    if (por_formas)
        return siguiente_por_formas(desde);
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
        const auto [inicio, fin] = linea_de(desde, candidato);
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

std::size_t LineasConTexto::fin_de_linea(std::size_t posicion) const
{
    if (sin_decodificar && es_utf16(crudo))
        return posicion + buscar_fin_de_linea_utf16(bloque.substr(posicion), crudo == Codificacion::utf16be);
    return posicion + buscar_fin_de_linea(bloque.substr(posicion));
}

std::pair<std::size_t, std::size_t> LineasConTexto::linea_de(std::size_t desde, std::size_t posicion) const
{
    std::size_t inicio = posicion;
    while (inicio > desde && bloque[inicio - 1] != '\n' && bloque[inicio - 1] != '\r')
        --inicio;
    return {inicio, fin_de_linea(posicion)};
}

bool LineasConTexto::empieza_caracter(std::size_t i) const
{
    // A code unit that starts a way of writing is no low surrogate: it starts a character.
    return es_utf16(crudo) ? i % 2 == 0 : empieza_caracter_en_bytes(bloque, i);
}

std::optional<std::pair<std::size_t, std::size_t>> LineasConTexto::siguiente_por_formas(std::size_t desde)
{
    // Each place where a way of writing the text's start stands is a candidate, decoded only from
    // there: a legacy byte may belong to a UTF-8 sequence before it, a code unit may start at an
    // odd offset, and the rest of the text may not follow.
    const VariasAgujas& formas = patron.formas_en(crudo);
    for (;;) {
        if (proximo_crudo < desde)
            proximo_crudo = buscar_varias(bloque, desde, formas).first;
        if (proximo_crudo == std::string_view::npos)
            return std::nullopt;
        if (empieza_caracter(proximo_crudo) && patron.empieza_en_bytes(bloque, proximo_crudo, crudo))
            return std::pair{proximo_crudo, fin_de_linea(proximo_crudo)};
        proximo_crudo = buscar_varias(bloque, proximo_crudo + 1, formas).first;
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
