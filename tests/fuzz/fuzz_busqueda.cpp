// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Fuzz target: reading (block by block, and whole in memory), the line test and the replacement
// against the slow reference model.
// Input: first byte = flags (bit 0: case matters; bits 1-3: the search text's length - 1; bits
// 4-7: the size of the small buffers and pieces); then the search text; the rest is the file's
// content. The model folds the characters of its own table itself, any other as the engine does.

#include "coincidencia.h"
#include "lectura_archivo.h"
#include "lectura_utf8.h"
#include "modelo_referencia.h"
#include "plegado.h"
#include "reemplazo.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// Replacement by the model: whole characters, left to right, no overlap, in the normalized text.
std::string reemplazo_de_referencia(const std::string& bytes, const std::string& buscar, bool sensible,
                                    const std::string& por)
{
    std::vector<std::string> cs;
    for (const auto& l : referencia::lineas(bytes))
        for (const auto& c : referencia::caracteres(l))
            cs.push_back(c);
    const std::string aguja = sensible ? buscar : referencia::plegado(buscar);
    std::string salida;
    for (std::size_t i = 0; i < cs.size();) {
        std::string acumulado;
        std::size_t j = i;
        while (j < cs.size() && acumulado.size() < aguja.size())
            acumulado += sensible ? cs[j++] : referencia::plegado_de_caracter(cs[j++]);
        if (acumulado == aguja) {
            salida += por;
            i = j;
        } else {
            salida += cs[i++];
        }
    }
    return salida;
}

void falla_si(bool condicion)
{
    if (condicion)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo)
{
    if (largo < 2)
        return 0;
    const bool sensible = datos[0] & 1;
    const std::size_t largo_aguja = 1 + (datos[0] >> 1) % 8;
    if (largo < 1 + largo_aguja)
        return 0;
    const std::string aguja_cruda(reinterpret_cast<const char*>(datos + 1), largo_aguja);
    const std::string contenido(reinterpret_cast<const char*>(datos + 1 + largo_aguja), largo - 1 - largo_aguja);

    falla_si(es_utf8_valido(contenido) != referencia::valido(contenido));
    std::string aguja;
    for (const auto& c : referencia::caracteres(aguja_cruda))
        aguja += c;
    if (aguja.empty())
        return 0;
    const Patron patron(aguja, sensible);

    // The line test, through a real file descriptor as the pass reads it.
    const int d = ::memfd_create("fuzz", 0);
    if (d < 0)
        return 0;
    falla_si(::write(d, contenido.data(), contenido.size()) != static_cast<ssize_t>(contenido.size()));
    referencia::plegado_fuera_de_tabla = [](const std::string& c) { return std::string(plegado_de(c)); };
    const std::vector<std::uint64_t> esperadas = referencia::lineas_que_coinciden(contenido, aguja, sensible);
    std::vector<char> memoria;
    const BusquedaEnTrozo b = buscar_en_trozo(patron, d, {}, memoria);
    falla_si(b.fallo || b.lineas != esperadas);
    // Again with buffers of 16 to 61 bytes and pieces of a few dozen, so that the edges between
    // reads and pieces fall everywhere.
    const std::size_t pequeno = 16 + std::size_t(datos[0] >> 4) * 3;
    const TamanosLectura tamanos{pequeno, 64, pequeno + 7};
    std::vector<BusquedaEnTrozo> trozos;
    std::vector<char> memoria_pequena;
    for (const Trozo& t : trocear(d, contenido.size(), tamanos.tamano_de_trozo))
        trozos.push_back(buscar_en_trozo(patron, d, t, memoria_pequena, tamanos));
    ::close(d);
    falla_si(unir_trozos(trozos) != esperadas);
    // A small file that a batch read whole is searched in memory.
    falla_si(buscar_en_contenido(patron, contenido).lineas != esperadas);

    // The replacement: valid text against the model; other bytes kept when nothing changes. (A
    // text that ends in a line end does change such a file: the LF it holds replaces a CR.)
    // Fed in pieces, whatever holds back at their ends, it gives the same bytes as whole.
    const std::string entero = contenido_reemplazado(contenido, patron, "<R>", "\n");
    const std::size_t trozo = 1 + datos[0] % 5;
    ExamenDeTexto examen;
    for (std::size_t i = 0; i < contenido.size(); i += trozo)
        examen.agregar(std::string_view(contenido).substr(i, trozo));
    ReemplazoEnCurso en_curso(patron, "<R>", examen.es_texto(), "\n");
    std::string por_trozos;
    for (std::size_t i = 0; i < contenido.size(); i += trozo)
        en_curso.agregar(std::string_view(contenido).substr(i, trozo), por_trozos);
    en_curso.terminar(por_trozos);
    falla_si(por_trozos != entero);

    const bool texto_limpio = referencia::valido(contenido) && contenido.find('\0') == std::string::npos;
    if (texto_limpio)
        falla_si(contenido_reemplazado(contenido, patron, "<R>", "\n") !=
                 reemplazo_de_referencia(contenido, aguja, sensible, "<R>"));
    else if (sensible && aguja.find('\n') == std::string::npos)
        falla_si(contenido_reemplazado(contenido, patron, aguja, "\n") != contenido);
    return 0;
}
