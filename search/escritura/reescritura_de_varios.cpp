// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/pasos_de_reescritura.h"
#include "escritura/reescritura.h"

#include <algorithm>
#include <new>
#include <optional>

namespace {

// A flush waits on the device, not on the processor: with many waiting at once, the device
// orders and merges their writes, and a journaled file system commits them together. Measured on
// thousands of small files, 64 at once did best and 2 gained nothing. Swaps wait on the device
// too (the old file's blocks discarded, the folder's journal), and gain as much from company:
// replacing in 40,000 files took 15 s with one swap at a time and 9 s with many.
constexpr unsigned hilos_de_espera = 64;

// A file's rewrite, any exception turned into its outcome: the old bytes are then in place.
template <class Paso>
ReescrituraPreparada sin_excepciones(const Paso& paso)
{
    try {
        return paso();
    } catch (const std::bad_alloc&) {
        return ReescrituraPreparada(Reescritura::memoria_insuficiente);
    } catch (...) {
        return ReescrituraPreparada(Reescritura::error_de_escritura);
    }
}

} // namespace

Reescritura reescribir_archivo(const std::filesystem::path& ruta, const IdentidadArchivo& esperado,
                               const ContenidoNuevo& nuevo, const OperacionesEscritura& operaciones)
{
    ReescrituraPreparada preparada = preparar_reescritura(ruta, esperado, nuevo, operaciones);
    if (!preparada.desenlace())
        preparada.volcar();
    return preparada.colocar();
}

std::vector<Reescritura> reescribir_varios(std::size_t n,
                                           const std::function<ArchivoPorReescribir(std::size_t i)>& archivo,
                                           const RepartoDeReescritura& reparto,
                                           const OperacionesEscritura& operaciones_dadas)
{
    OperacionesEscritura operaciones = operaciones_dadas;
    const Repartir repartir_esperas = [&](std::size_t cuantos, const std::function<void(std::size_t)>& tarea) {
        en_paralelo(reparto.lanzar_hilo, cuantos, hilos_de_espera, tarea);
    };
    CarpetasCambiadas carpetas(operaciones, repartir_esperas);
    // Each file waiting in a batch holds its new file and its folder open; the rest is left to the
    // pass's reading and to the folders waiting for their flush.
    const std::size_t permitidos = archivos_abiertos_permitidos();
    const std::size_t por_lote = permitidos > 1024 ? std::min(lote_maximo_archivos, (permitidos - 512) / 2)
                                                   : std::max<std::size_t>(1, permitidos / 4);

    std::vector<Reescritura> desenlaces(n, Reescritura::no_pedida);
    std::vector<ArchivoPorReescribir> lote;
    std::vector<std::optional<ReescrituraPreparada>> preparadas;
    for (std::size_t inicio = 0; inicio < n; inicio += lote.size()) {
        lote.clear();
        std::uint64_t bytes = 0;
        for (std::size_t i = inicio; i < n && lote.size() < por_lote; ++i) {
            ArchivoPorReescribir a = archivo(i);
            if (!lote.empty() && bytes + a.esperado.tamano > lote_maximo_bytes)
                break;
            bytes += a.esperado.tamano;
            lote.push_back(std::move(a));
        }
        preparadas.clear();
        preparadas.resize(lote.size());
        en_paralelo(reparto.lanzar_hilo, lote.size(), reparto.hilos, [&](std::size_t k) {
            preparadas[k] = sin_excepciones(
                [&] { return preparar_reescritura(lote[k].ruta, lote[k].esperado, lote[k].nuevo, operaciones); });
        });
        // Each file is put in place as soon as its own flush is done: waiting for the whole batch's
        // would leave the device idle while the slowest flushes finish.
        repartir_esperas(lote.size(), [&](std::size_t k) {
            try {
                if (!preparadas[k]->desenlace())
                    preparadas[k]->volcar();
                desenlaces[inicio + k] = preparadas[k]->colocar();
            } catch (const std::bad_alloc&) {
                desenlaces[inicio + k] = Reescritura::memoria_insuficiente;
            } catch (...) {
                desenlaces[inicio + k] = Reescritura::error_de_escritura;
            }
            preparadas[k].reset();
            if (reparto.terminado)
                reparto.terminado(inicio + k);
        });
    }
    carpetas.volcar();
    return desenlaces;
}
