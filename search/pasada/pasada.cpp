// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pasada/pasada.h"

#include "escritura/reemplazo.h"
#include "pasada/busqueda_en_todos.h"
#include "texto/codificacion.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <optional>

namespace {

// Tells the files that could not be read, in walk order: not opened, or a piece that failed.
void contar_ilegibles(const std::deque<Examen>& examenes, std::vector<ArchivoIlegible>& ilegibles)
{
    for (const Examen& examen : examenes) {
        std::optional<Ilegible> motivo = examen.ilegible;
        if (!motivo && std::any_of(examen.trozos.begin(), examen.trozos.end(),
                                   [](const BusquedaEnTrozo& t) { return t.fallo; }))
            motivo = Ilegible::error_al_leer;
        if (motivo)
            ilegibles.push_back({nombre_legible(examen.archivo.relativa), *motivo});
    }
}

// The entries of the files that hold the text and, when replacing, the files to rewrite. Each
// file is rewritten once, under the first name the walk gave it, and every name of it reports
// that one rewrite. Files are told apart by what they were when searched: a link's target,
// renamed over by the rewrite made through the link, is still known under that identity.
struct Reunidos {
    std::vector<Resultado> resultados;
    std::vector<const Examen*> a_reescribir;
    // For each entry, the index of its file's rewrite.
    std::vector<std::size_t> reescritura_de_entrada;
};

Reunidos reunir(std::deque<Examen>& examenes, bool reemplazar)
{
    Reunidos r;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> vistos;
    for (Examen& examen : examenes) {
        std::optional<Lineas> lineas = unir_trozos(examen.trozos);
        if (!lineas || lineas->empty() || examen.ilegible)
            continue;
        r.resultados.push_back({nombre_legible(examen.archivo.relativa), std::move(*lineas)});
        if (!reemplazar)
            continue;
        const auto [visto, nuevo] =
            vistos.try_emplace({examen.identidad.dispositivo, examen.identidad.nodo}, r.a_reescribir.size());
        if (nuevo)
            r.a_reescribir.push_back(&examen);
        r.reescritura_de_entrada.push_back(visto->second);
    }
    return r;
}

// Rewrites every file of `a_reescribir`, several at once, as they are independent of each other,
// and says what became of each. From here on the pass is not stopped: every rewrite runs to its
// end.
std::vector<Reescritura> reescribir_todos(const std::vector<const Examen*>& a_reescribir, const Patron& patron,
                                          const std::string& reemplazo, const EntornoPasada& entorno)
{
    // A file refused for what it holds (binary, or an encoding that cannot take the replacement)
    // is told by its own reason; the rewrite then wrote nothing.
    std::vector<Reescritura> rechazos(a_reescribir.size(), Reescritura::hecha);
    auto reemplazado = [&](std::size_t i) -> ContenidoNuevo {
        return [&, i](ManejoNativo origen, const SalidaDeContenido& salida) {
            return escribir_reemplazado(origen, patron, reemplazo, salida, rechazos[i], pieza_de_reemplazo,
                                        entorno.progreso != nullptr ? &entorno.progreso->bytes_reescritos : nullptr);
        };
    };
    if (entorno.progreso != nullptr) {
        entorno.progreso->por_reescribir = a_reescribir.size();
        std::uint64_t bytes = 0;
        for (const Examen* e : a_reescribir)
            bytes += e->identidad.tamano;
        entorno.progreso->bytes_por_reescribir = bytes;
        entorno.progreso->reescribiendo = true;
    }
    RepartoDeReescritura reparto;
    reparto.lanzar_hilo = entorno.lanzar_hilo;
    reparto.hilos = hilos_de(entorno.hilos, true);
    reparto.terminado = [&](std::size_t) {
        if (entorno.progreso != nullptr)
            entorno.progreso->reescritos.fetch_add(1, std::memory_order_relaxed);
    };
    // A file that cannot be rewritten keeps its entry, which says why; the rewrite has left its
    // old bytes in place.
    std::vector<Reescritura> desenlaces = reescribir_varios(
        a_reescribir.size(),
        [&](std::size_t i) {
            return ArchivoPorReescribir{ruta_del_sistema(a_reescribir[i]->archivo.ruta), a_reescribir[i]->identidad,
                                        reemplazado(i)};
        },
        reparto, *entorno.operaciones);
    for (std::size_t i = 0; i < desenlaces.size(); ++i)
        if (rechazos[i] != Reescritura::hecha)
            desenlaces[i] = rechazos[i];
    return desenlaces;
}

} // namespace

std::vector<Resultado> ejecutar_pasada(const Criterios& criterios, const EntornoPasada& entorno)
{
    // The search text is read like the files: a byte that is not UTF-8 is its Windows-1252 character.
    std::string buscado;
    decodificar_bytes(criterios.texto_buscar, buscado);
    if (buscado.empty())
        return {};
    const Patron patron(buscado, criterios.case_sensitive);

    // Every file is searched before any is rewritten, so each entry's lines describe the files
    // as they were before the pass, whatever links tie them together.
    std::atomic<std::uint64_t> bytes_leidos{0};
    std::deque<Examen> examenes = buscar_en_todos(criterios, patron, entorno, bytes_leidos);
    if (entorno.estadisticas != nullptr) {
        entorno.estadisticas->archivos_examinados += examenes.size();
        entorno.estadisticas->bytes_leidos += bytes_leidos;
    }
    if (entorno.ilegibles != nullptr)
        contar_ilegibles(examenes, *entorno.ilegibles);

    Reunidos reunidos = reunir(examenes, criterios.reemplazar);
    if (!criterios.reemplazar)
        return std::move(reunidos.resultados);
    const std::vector<Reescritura> desenlaces =
        reescribir_todos(reunidos.a_reescribir, patron, criterios.texto_reemplazo, entorno);
    for (std::size_t k = 0; k < reunidos.resultados.size(); ++k)
        reunidos.resultados[k].reescritura = desenlaces[reunidos.reescritura_de_entrada[k]];
    return std::move(reunidos.resultados);
}

std::string elegir_modo(const Criterios& criterios)
{
    if (criterios.reemplazar)
        return "Reemplazo activo";
    if (criterios.case_sensitive)
        return "Sensible a Mayús/Minús";
    return "Insensible";
}
