// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pasada/pasada.h"

#include "coincidencia.h"
#include "lectura/lectura_archivo.h"
#include "texto/codificacion.h"
#include "recorrido.h"
#include "escritura/reemplazo.h"
#include "sistema_archivos.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <new>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// One file of the walk and what its search found: one result per piece, none when the file
// could not be opened or is not a regular file. Kept in a deque, which never moves an element
// that a thread is filling in.
struct Examen {
    ArchivoEncontrado archivo;
    // The file as the search found it, after following links: the rewrite must find the same.
    IdentidadArchivo identidad;
    std::vector<BusquedaEnTrozo> trozos;
    // Why a regular file could not be read; empty when it was, or when it is no such file.
    std::string ilegible;
};

// One piece of a large file waiting for a thread. The file stays open while any piece needs it.
struct Tarea {
    Examen* examen = nullptr;
    std::size_t indice = 0;
    Trozo trozo;
    std::shared_ptr<const Descriptor> archivo;
};

// The work that the walking thread hands to the searching threads. Each file handed in is taken
// by exactly one thread, which opens it and may queue pieces of it for the others; until it has,
// it counts as opening. So once the listing is over, no file is left to take, no thread is
// opening one and no piece waits, nothing more can come and every thread may stop.
class ColaDeExamenes {
public:
    // What a searching thread takes: a piece of a file, or new files to open.
    struct Trabajo {
        Tarea trozo;
        std::vector<Examen*> archivos;
    };

    // The walking thread: the files of one directory, in walk order.
    void anadir_archivos(std::vector<ArchivoEncontrado>&& archivos)
    {
        const std::lock_guard bloqueo(cerrojo);
        for (ArchivoEncontrado& archivo : archivos)
            examenes.push_back({std::move(archivo), {}, {}, {}});
        // A whole directory at a time: one wake-up for many files.
        if (esperando > 0)
            hay_trabajo.notify_all();
    }

    void terminar_listado()
    {
        const std::lock_guard bloqueo(cerrojo);
        listado = true;
        hay_trabajo.notify_all();
    }

    explicit ColaDeExamenes(const std::atomic<bool>* detener) : detener(detener) {}

    // The next work, waiting for it: a piece, or up to `hasta` files; nothing once all is done, a
    // thread failed or the pass was asked to stop. Pieces go first: they finish a file already open.
    std::optional<Trabajo> tomar(std::size_t hasta)
    {
        std::unique_lock bloqueo(cerrojo);
        ++esperando;
        hay_trabajo.wait(bloqueo, [&] {
            return fallo || detenida() || !tareas.empty() || siguiente < examenes.size() || (listado && abriendo == 0);
        });
        --esperando;
        if (fallo || detenida())
            return std::nullopt;
        if (!tareas.empty()) {
            Trabajo t{std::move(tareas.back()), {}};
            tareas.pop_back();
            return t;
        }
        if (siguiente < examenes.size()) {
            Trabajo t;
            while (siguiente < examenes.size() && t.archivos.size() < hasta)
                t.archivos.push_back(&examenes[siguiente++]);
            abriendo += t.archivos.size();
            return t;
        }
        return std::nullopt;
    }

    // The thread that opened a file offers the pieces that others may search.
    void anadir_trozos(std::vector<Tarea>&& trozos)
    {
        const std::lock_guard bloqueo(cerrojo);
        for (Tarea& t : trozos)
            tareas.push_back(std::move(t));
        hay_trabajo.notify_all();
    }

    // The thread that took `n` files has queued every piece of them.
    void abiertos(std::size_t n)
    {
        const std::lock_guard bloqueo(cerrojo);
        abriendo -= n;
        if (abriendo == 0 && listado)
            hay_trabajo.notify_all();
    }

    // A failure that concerns the whole pass (out of memory): every thread stops.
    void fallar(std::exception_ptr causa)
    {
        const std::lock_guard bloqueo(cerrojo);
        if (!fallo)
            fallo = std::move(causa);
        hay_trabajo.notify_all();
    }

    // Once every thread has stopped: the files in walk order, or the failure thrown again.
    std::deque<Examen> entregar()
    {
        if (fallo)
            std::rethrow_exception(fallo);
        return std::move(examenes);
    }

    bool detenida() const { return detener != nullptr && detener->load(std::memory_order_relaxed); }

private:
    const std::atomic<bool>* detener;
    std::mutex cerrojo;
    std::condition_variable hay_trabajo;
    std::deque<Examen> examenes;
    std::vector<Tarea> tareas;
    std::size_t siguiente = 0;
    std::size_t esperando = 0;
    std::size_t abriendo = 0;
    bool listado = false;
    std::exception_ptr fallo;
};

// How many threads a pass uses: as many as the processor runs to search; to rewrite, at least
// four, as rewrites mostly wait on the disk (freeing the old blocks can wait for the device).
unsigned hilos_de(const EntornoPasada& entorno, bool reescribiendo)
{
    if (entorno.hilos != 0)
        return entorno.hilos;
    const unsigned procesador = std::max(1u, std::thread::hardware_concurrency());
    return reescribiendo ? std::max(4u, procesador) : procesador;
}

// Up to `n` threads running `trabajar`. A thread that does not start leaves the work to those
// that did; when none did, the failure is thrown, and no thread is left waiting for work.
template <class Trabajo>
std::vector<std::jthread> lanzar_hilos(const EntornoPasada& entorno, unsigned n, const Trabajo& trabajar)
{
    std::vector<std::jthread> hilos;
    try {
        for (unsigned h = 0; h < n; ++h)
            hilos.push_back(entorno.lanzar_hilo ? entorno.lanzar_hilo(trabajar) : std::jthread(trabajar));
    } catch (...) {
        if (hilos.empty())
            throw;
    }
    return hilos;
}

// Walks the tree on the calling thread while helper threads search the files already listed,
// each file's result in its own slot, so that the order is the walk's whatever thread finished
// first. A large file is cut into pieces that idle threads take over. Nothing here writes to
// any file.
std::deque<Examen> buscar_en_todos(const Criterios& criterios, const Patron& patron, const EntornoPasada& entorno,
                                   std::atomic<std::uint64_t>& bytes_leidos)
{
    const unsigned hilos = hilos_de(entorno, false);
    ProgresoPasada* const progreso = entorno.progreso;
    ColaDeExamenes cola(progreso != nullptr ? &progreso->detener : nullptr);
    auto contar = [&](std::atomic<std::uint64_t> ProgresoPasada::*cuenta) {
        if (progreso != nullptr)
            (progreso->*cuenta).fetch_add(1, std::memory_order_relaxed);
    };
    auto examinado = [&](const BusquedaEnTrozo& b) {
        if (!b.lineas.empty())
            contar(&ProgresoPasada::con_texto);
    };

    auto buscar_tarea = [&](const Tarea& t, std::vector<char>& memoria) {
        BusquedaEnTrozo b;
        // Anything but running out of memory concerns this piece alone: its file is then told
        // as one that could not be read.
        try {
            b = buscar_en_trozo(patron, t.archivo->get(), t.trozo, memoria, entorno.lectura);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            b.fallo = true;
        }
        bytes_leidos += b.bytes_leidos;
        if (t.indice == 0)
            examinado(b);
        t.examen->trozos[t.indice] = std::move(b);
    };
    // A file this large is cut into pieces that several threads search at once, each read in the
    // encoding the file's mark tells.
    auto partir = [&](std::uint64_t tamano) { return hilos >= 2 && tamano >= 2 * entorno.lectura.tamano_de_trozo; };
    auto codificacion_de = [](ManejoNativo archivo) {
        char marca[2];
        const std::int64_t n = leer_en(archivo, marca, 2, 0);
        return codificacion_por_marca(std::string_view(marca, n > 0 ? static_cast<std::size_t>(n) : 0));
    };
    // `propio`: the file open, and what it is. With `repartir`, every piece, the first one too,
    // goes to whichever thread is free: a file taken in a batch must not wait behind the others
    // of its batch, on a thread that has them all.
    auto empezar = [&](Examen& examen, std::vector<char>& memoria, Descriptor propio,
                       const std::optional<EstadoArchivo>& estado, bool repartir) {
        if (!estado || !estado->regular)
            return;
        examen.identidad = estado->identidad;
        const std::uint64_t tamano = estado->identidad.tamano;
        if (!partir(tamano) && !repartir) {
            examen.trozos.push_back(buscar_en_trozo(patron, propio.get(), {0, tamano, true}, memoria, entorno.lectura));
            bytes_leidos += examen.trozos.back().bytes_leidos;
            examinado(examen.trozos.back());
            return;
        }
        const auto archivo = std::make_shared<const Descriptor>(std::move(propio));
        const std::vector<Trozo> trozos =
            partir(tamano) ? trocear(archivo->get(), tamano, entorno.lectura.tamano_de_trozo, codificacion_de(archivo->get()))
                           : std::vector<Trozo>{{0, tamano, true}};
        examen.trozos.resize(trozos.size());
        const std::size_t propios = repartir ? 0 : 1;
        std::vector<Tarea> para_otros;
        for (std::size_t k = trozos.size(); k-- > propios;)
            para_otros.push_back({&examen, k, trozos[k], archivo});
        if (!para_otros.empty())
            cola.anadir_trozos(std::move(para_otros));
        if (!repartir)
            buscar_tarea({&examen, 0, trozos[0], archivo}, memoria);
    };

    auto abrir_y_empezar = [&](Examen& examen, std::vector<char>& memoria, bool repartir) {
        Descriptor propio = abrir_para_leer(examen.archivo.ruta);
        if (!propio) {
            examen.ilegible = motivo_de_apertura_fallida(examen.archivo.ruta).value_or(std::string());
            return;
        }
        const std::optional<EstadoArchivo> estado = estado_de(propio.get());
        empezar(examen, memoria, std::move(propio), estado, repartir);
    };
    // Small files come whole from a batch; anything else, and every file where no batches can be
    // read, the ordinary way. The whole file is one block of the reader in both.
    auto entero = [&](const LectorPorLotes::Lectura& l) {
        const std::uint64_t tamano = l.estado.identidad.tamano;
        return l.completa && tamano < entorno.lectura.bloque_inicial && !partir(tamano);
    };
    auto trabajar = [&] {
        std::vector<char> memoria;
        try {
            std::unique_ptr<LectorPorLotes> lector = entorno.por_lotes ? crear_lector_por_lotes() : nullptr;
            std::vector<const std::string*> rutas;
            std::vector<LectorPorLotes::Lectura> lecturas;
            while (std::optional<ColaDeExamenes::Trabajo> trabajo = cola.tomar(lector ? lector->capacidad() : 1)) {
                std::vector<Examen*>& archivos = trabajo->archivos;
                if (archivos.empty()) {
                    buscar_tarea(trabajo->trozo, memoria);
                    continue;
                }
                if (entorno.al_abrir)
                    for (const Examen* e : archivos)
                        entorno.al_abrir(e->archivo.ruta);
                lecturas.clear();
                if (lector) {
                    rutas.clear();
                    for (const Examen* e : archivos)
                        rutas.push_back(&e->archivo.ruta);
                    lector->leer(rutas, lecturas);
                }
                const bool repartir = hilos >= 2 && archivos.size() > 1;
                for (std::size_t k = 0; k < archivos.size(); ++k) {
                    LectorPorLotes::Lectura* l = k < lecturas.size() ? &lecturas[k] : nullptr;
                    // Anything but running out of memory concerns this file alone, which is then
                    // told as one that could not be read.
                    try {
                        if (l != nullptr && entero(*l)) {
                            archivos[k]->identidad = l->estado.identidad;
                            archivos[k]->trozos.push_back(buscar_en_contenido(patron, l->contenido));
                            bytes_leidos += l->contenido.size();
                            examinado(archivos[k]->trozos.back());
                        } else if (l != nullptr && l->abierto) {
                            empezar(*archivos[k], memoria, std::move(l->abierto), l->estado, repartir);
                        } else {
                            abrir_y_empezar(*archivos[k], memoria, repartir);
                        }
                    } catch (const std::bad_alloc&) {
                        throw;
                    } catch (...) {
                        archivos[k]->ilegible = "error al leer";
                    }
                    contar(&ProgresoPasada::examinados);
                }
                cola.abiertos(archivos.size());
            }
        } catch (...) {
            // Out of memory and the like concern the whole pass, not one file: hand it on.
            cola.fallar(std::current_exception());
        }
    };

    {
        // Declared before the threads, so that they are joined first whatever is thrown.
        std::vector<std::jthread> ayudantes = lanzar_hilos(entorno, hilos, trabajar);
        try {
            recorrer(criterios, [&](std::vector<ArchivoEncontrado>&& de_un_directorio) {
                if (cola.detenida())
                    throw PasadaDetenida();
                cola.anadir_archivos(std::move(de_un_directorio));
            });
        } catch (...) {
            cola.terminar_listado();
            throw;
        }
        cola.terminar_listado();
    }
    if (cola.detenida())
        throw PasadaDetenida();
    return cola.entregar();
}

// Calls `tarea(i)` for every i below `n` on `hilos` threads, the calling one included, and
// returns when all are done; the first exception a call throws is thrown again here.
template <class Tarea>
void en_paralelo(const EntornoPasada& entorno, std::size_t n, unsigned hilos, const Tarea& tarea)
{
    std::atomic<std::size_t> siguiente{0};
    std::mutex cerrojo;
    std::exception_ptr fallo;
    auto trabajar = [&] {
        try {
            for (std::size_t i = siguiente++; i < n; i = siguiente++)
                tarea(i);
        } catch (...) {
            const std::lock_guard bloqueo(cerrojo);
            if (!fallo)
                fallo = std::current_exception();
            siguiente = n;
        }
    };
    {
        // The calling thread works too: when no helper starts, it does all the work alone.
        std::vector<std::jthread> ayudantes;
        const std::size_t juntos = std::min<std::size_t>(hilos, n);
        try {
            if (juntos > 1)
                ayudantes = lanzar_hilos(entorno, static_cast<unsigned>(juntos - 1), trabajar);
        } catch (...) {
        }
        trabajar();
    }
    if (fallo)
        std::rethrow_exception(fallo);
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
        for (const Examen& examen : examenes) {
            std::string motivo = examen.ilegible;
            if (motivo.empty() && std::any_of(examen.trozos.begin(), examen.trozos.end(),
                                              [](const BusquedaEnTrozo& t) { return t.fallo; }))
                motivo = "error al leer";
            if (!motivo.empty())
                entorno.ilegibles->push_back({nombre_legible(examen.archivo.relativa), std::move(motivo)});
        }

    std::vector<Resultado> resultados;
    // Each file is rewritten once, under the first name the walk gave it, and every name of it
    // reports that one rewrite. Files are told apart by what they were when searched: a link's
    // target, renamed over by the rewrite made through the link, is still known under that identity.
    std::vector<const Examen*> a_reescribir;
    std::vector<std::size_t> reescritura_de_entrada;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> vistos;
    for (Examen& examen : examenes) {
        std::optional<Lineas> lineas = unir_trozos(examen.trozos);
        if (!lineas || lineas->empty() || !examen.ilegible.empty())
            continue;
        resultados.push_back({nombre_legible(examen.archivo.relativa), std::move(*lineas)});
        if (!criterios.reemplazar)
            continue;
        const auto [visto, nuevo] =
            vistos.try_emplace({examen.identidad.dispositivo, examen.identidad.nodo}, a_reescribir.size());
        if (nuevo)
            a_reescribir.push_back(&examen);
        reescritura_de_entrada.push_back(visto->second);
    }
    if (!criterios.reemplazar)
        return resultados;

    // A file refused for what it holds (binary, or an encoding that cannot take the replacement)
    // is told by its own reason; the rewrite then wrote nothing.
    std::vector<Reescritura> rechazos(a_reescribir.size(), Reescritura::hecha);
    auto reemplazado = [&](std::size_t i) -> ContenidoNuevo {
        return [&, i](ManejoNativo origen, const std::function<bool(std::string_view)>& escribir) {
            return escribir_reemplazado(origen, patron, criterios.texto_reemplazo, escribir, rechazos[i]);
        };
    };
    // The rewrites are independent of each other, so several run at once. From here on the pass
    // is not stopped: every rewrite runs to its end.
    if (entorno.progreso != nullptr) {
        entorno.progreso->por_reescribir = a_reescribir.size();
        entorno.progreso->reescribiendo = true;
    }
    std::vector<Reescritura> desenlaces(a_reescribir.size(), Reescritura::no_pedida);
    ReescrituraDeVarios reescritura(*entorno.operaciones);
    en_paralelo(entorno, a_reescribir.size(), hilos_de(entorno, true), [&](std::size_t i) {
        // A file that cannot be rewritten keeps its entry, which says why; the rewrite has left
        // its old bytes in place. Running out of memory, or any other exception, while one file
        // is rewritten is told the same way, so that the files already rewritten are still
        // reported and the others still rewritten.
        try {
            const std::string& ruta = a_reescribir[i]->archivo.ruta;
            desenlaces[i] = reescritura.reescribir(ruta_del_sistema(ruta), a_reescribir[i]->identidad, reemplazado(i));
            if (rechazos[i] != Reescritura::hecha)
                desenlaces[i] = rechazos[i];
        } catch (const std::bad_alloc&) {
            desenlaces[i] = Reescritura::memoria_insuficiente;
        } catch (...) {
            desenlaces[i] = Reescritura::error_de_escritura;
        }
        if (entorno.progreso != nullptr)
            entorno.progreso->reescritos.fetch_add(1, std::memory_order_relaxed);
    });
    for (std::size_t k = 0; k < resultados.size(); ++k)
        resultados[k].reescritura = desenlaces[reescritura_de_entrada[k]];
    return resultados;
}

std::string elegir_modo(const Criterios& criterios)
{
    if (criterios.reemplazar)
        return "Reemplazo activo";
    if (criterios.case_sensitive)
        return "Sensible a Mayús/Minús";
    return "Insensible";
}
