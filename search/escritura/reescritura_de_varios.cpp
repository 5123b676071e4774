// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/pasos_de_reescritura.h"
#include "escritura/reescritura.h"
#include "pasada/hilos.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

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
        return ReescrituraPreparada(Desenlace::memoria_insuficiente);
    } catch (...) {
        return ReescrituraPreparada(Desenlace::error_de_escritura);
    }
}

// The files of one batch: made together, then flushed and put in place together.
struct Lote {
    std::size_t inicio = 0;
    std::vector<ArchivoPorReescribir> archivos;
    std::vector<std::optional<ReescrituraPreparada>> preparadas;
};

// The most files in a batch. Two batches are open at once, each of half what may be: one is made
// while the one before waits on the device. Each file waiting holds its new file and its folder
// open; the rest is left to the pass's reading and to the folders waiting for their flush.
std::size_t archivos_por_lote()
{
    const std::size_t permitidos = archivos_abiertos_permitidos();
    const std::size_t abiertos = permitidos > 1024 ? std::min(lote_maximo_archivos, (permitidos - 512) / 2)
                                                   : std::max<std::size_t>(1, permitidos / 4);
    return std::max<std::size_t>(1, abiertos / 2);
}

// The rewrite of `n` files, `archivo(i)` giving each, batch after batch; `desenlaces` says what
// became of each.
class ReescrituraPorLotes {
public:
    ReescrituraPorLotes(std::size_t n, const std::function<ArchivoPorReescribir(std::size_t i)>& archivo,
                        const RepartoDeReescritura& reparto, const OperacionesDelSistema& operaciones)
        : desenlaces(n, Desenlace::no_pedida), n(n), archivo(archivo), reparto(reparto), operaciones(operaciones),
          carpetas(this->operaciones, [this](std::size_t cuantos, const std::function<void(std::size_t)>& tarea) {
              repartir_esperas(cuantos, tarea);
          })
    {
    }

    // Makes the files of the batch that starts at `inicio`, many at once.
    void preparar(Lote& lote, std::size_t inicio)
    {
        lote.inicio = inicio;
        lote.archivos.clear();
        std::uint64_t bytes = 0;
        for (std::size_t i = inicio; i < n && lote.archivos.size() < por_lote; ++i) {
            ArchivoPorReescribir a = archivo(i);
            if (!lote.archivos.empty() && bytes + a.esperado.tamano > lote_maximo_bytes / 2)
                break;
            bytes += a.esperado.tamano;
            lote.archivos.push_back(std::move(a));
        }
        lote.preparadas.clear();
        lote.preparadas.resize(lote.archivos.size());
        en_paralelo(operaciones.lanzar_hilo, lote.archivos.size(), reparto.hilos, [&](std::size_t k) {
            ArchivoPorReescribir& a = lote.archivos[k];
            lote.preparadas[k] = sin_excepciones([&] {
                std::optional<ReescrituraPreparada> antes = a.preparada ? a.preparada() : std::nullopt;
                return antes ? std::move(*antes) : preparar_reescritura(a.ruta, a.esperado, a.nuevo, operaciones);
            });
        });
    }

    // Flushes the files of `lote` and puts each in place as soon as its own flush is done: waiting
    // for the whole batch's would leave the device idle while the slowest flushes finish.
    void sustituir(Lote& lote)
    {
        repartir_esperas(lote.archivos.size(), [&](std::size_t k) {
            std::optional<ReescrituraPreparada>& preparada = lote.preparadas[k];
            Desenlace& desenlace = desenlaces[lote.inicio + k];
            try {
                if (!preparada->desenlace())
                    preparada->volcar();
                desenlace = preparada->sustituir();
            } catch (const std::bad_alloc&) {
                desenlace = Desenlace::memoria_insuficiente;
            } catch (...) {
                desenlace = Desenlace::error_de_escritura;
            }
            preparada.reset();
            if (reparto.terminado)
                reparto.terminado(lote.inicio + k);
        });
    }

    // Flushes the folders that changed.
    void terminar() { carpetas.volcar(); }

    std::vector<Desenlace> desenlaces;

private:
    void repartir_esperas(std::size_t cuantos, const std::function<void(std::size_t)>& tarea) const
    {
        en_paralelo(operaciones.lanzar_hilo, cuantos, hilos_de_espera, tarea);
    }

    const std::size_t n;
    const std::function<ArchivoPorReescribir(std::size_t i)>& archivo;
    const RepartoDeReescritura& reparto;
    const std::size_t por_lote = archivos_por_lote();
    // The operations given, and the folders that changed, which take their `carpeta_cambiada`.
    OperacionesDelSistema operaciones;
    CarpetasCambiadas carpetas;
};

} // namespace

std::vector<Desenlace> reescribir_varios(std::size_t n,
                                         const std::function<ArchivoPorReescribir(std::size_t i)>& archivo,
                                         const RepartoDeReescritura& reparto,
                                         const OperacionesDelSistema& operaciones)
{
    ReescrituraPorLotes lotes(n, archivo, reparto, operaciones);
    Lote actual, siguiente;
    lotes.preparar(actual, 0);
    while (!actual.archivos.empty()) {
        const std::size_t despues = actual.inicio + actual.archivos.size();
        en_paralelo(operaciones.lanzar_hilo, 2, 2, [&](std::size_t i) {
            if (i == 0)
                lotes.sustituir(actual);
            else
                lotes.preparar(siguiente, despues);
        });
        std::swap(actual, siguiente);
    }
    lotes.terminar();
    return std::move(lotes.desenlaces);
}
