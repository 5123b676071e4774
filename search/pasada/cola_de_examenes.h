// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The queue of the threads of a pass, each of which lists directories and searches files: the
// directories still to be listed, the files listed, each with a slot for what its search found,
// and the pieces of large files that any thread may take. Files are searched in whatever order
// they come; the order of the walk is kept in a tree of the directories, read once all is done.

#include "lectura/lectura_archivo.h"
#include "recorrido.h"
#include "resultado.h"
#include "sistema_archivos.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#endif

struct NodoDelRecorrido;

// One file of the walk and what its search found: one result per piece that holds the text or
// failed, none when the file could not be opened or is not a regular file. Kept in a deque, which
// never moves an element that a thread is filling in, until the pass is over.
struct Examen {
    Examen(ArchivoEncontrado a, NodoDelRecorrido* nodo) : archivo(std::move(a)), nodo(nodo) {}

    ArchivoEncontrado archivo;
    // The directory whose listing gave the file; the root's goes with the queue, so that this
    // is read only while the pass searches.
    NodoDelRecorrido* nodo;
    // The file as the search found it, after following links: the rewrite must find the same.
    IdentidadArchivo identidad;
    std::vector<BusquedaEnTrozo> trozos;
    // Why a regular file could not be read; nothing when it was, or when it is no such file.
    std::optional<Ilegible> ilegible;
    // Pieces still being searched, and whether one of those done holds the text: the last piece
    // to end counts the file.
    std::atomic<std::size_t> pendientes{0};
    std::atomic<bool> con_texto{false};
    // Set once its search ended, when the file is for the report: it holds the text, or it could
    // not be read.
    bool para_el_informe = false;
};

// A piece of the file could not be read: the file is told as one that could not be.
inline bool algun_trozo_fallo(const Examen& examen)
{
    return std::any_of(examen.trozos.begin(), examen.trozos.end(), [](const BusquedaEnTrozo& t) { return t.fallo; });
}

// One piece of a large file waiting for a thread. The file stays open while any piece needs it.
struct Tarea {
    Examen* examen = nullptr;
    std::size_t indice = 0;
    Trozo trozo;
    std::shared_ptr<const Descriptor> archivo;
};

// A directory of the walk: its own files, in listing order, what the walk told of it, and its
// subdirectories, in listing order, each filled in by whichever thread lists it.
struct NodoDelRecorrido {
    std::vector<Examen*> examenes;
    std::vector<EntradaIlegible> carpetas_ilegibles;
    std::vector<ArchivoRestaurado> restaurados;
    std::vector<NodoDelRecorrido*> hijos;
    // Its files for the report, counted as their searches end: the others are not looked at again.
    std::atomic<std::size_t> para_el_informe{0};
};

// What one thread made while listing: the records of the files and directories it found. Kept
// until the pass is over, so that the tree may point into it; filled by that thread alone,
// outside the queue's lock. Their memory is taken in large runs and given back all at once.
struct ListadosDeUnHilo {
    std::pmr::monotonic_buffer_resource memoria;
    std::pmr::deque<Examen> examenes{&memoria};
    std::pmr::deque<NodoDelRecorrido> nodos{&memoria};
};

// The walk's results, in its order: the files for the report, then the folders that could not be
// listed and what was put back, each in the order of the directories they belong to; and every
// record of the pass, which the files point into.
struct ExamenesEnOrden {
    std::vector<Examen*> para_el_informe;
    std::size_t archivos = 0;
    std::vector<EntradaIlegible> carpetas_ilegibles;
    std::vector<ArchivoRestaurado> restaurados;
    std::vector<std::unique_ptr<ListadosDeUnHilo>> registros;
};

// The work the threads of a pass share. Each directory and each file handed in is taken by
// exactly one thread; a thread that took a directory may hand in its files and subdirectories, and
// one that took a file may queue pieces of it for the others; until it has, it counts as busy
// with it. So once no directory waits or is being listed, no file is left to take, no thread is
// opening one and no piece waits, nothing more can come and every thread may stop.
class ColaDeExamenes {
public:
    // What a thread takes: a directory to list, a piece of a file, or new files to open.
    struct Trabajo {
        Carpeta carpeta;
        NodoDelRecorrido* nodo = nullptr;
        Tarea trozo;
        std::vector<Examen*> archivos;
    };

    explicit ColaDeExamenes(const std::atomic<bool>* detener) : detener(detener) {}

    using Listados = ListadosDeUnHilo;

    // A thread's own records, for as long as the queue lives.
    Listados& listados_de_un_hilo()
    {
        auto propios = std::make_unique<Listados>();
        const auto bloqueo = cerrar(cerrojo);
        return *listados.emplace_back(std::move(propios));
    }

    // The root, to be listed first.
    void empezar(Carpeta raiz)
    {
        const auto bloqueo = cerrar(cerrojo);
        carpetas.push_back({std::move(raiz), &raiz_del_recorrido});
        despertar_a_uno();
    }

    // The thread that listed the directory of `nodo` hands in its files, in listing order (those
    // of its whole subtree, in walk order, when it walked that at once), and its subdirectories,
    // in listing order, and is done with it. It lists the first subdirectory next, which comes
    // back: one step on the queue per directory, not three.
    std::optional<Trabajo> listada(Listados& propios, NodoDelRecorrido* nodo, std::vector<ArchivoEncontrado>&& archivos,
                                   std::vector<Carpeta>&& hijas)
    {
        // The records are made before the lock is taken: every other thread waits while it is held.
        for (ArchivoEncontrado& archivo : archivos) {
            propios.examenes.emplace_back(std::move(archivo), nodo);
            nodo->examenes.push_back(&propios.examenes.back());
        }
        nodo->hijos.reserve(hijas.size());
        for (std::size_t i = 0; i < hijas.size(); ++i)
            nodo->hijos.push_back(&propios.nodos.emplace_back());
        const auto bloqueo = cerrar(cerrojo);
        por_abrir.insert(por_abrir.end(), nodo->examenes.begin(), nodo->examenes.end());
        // Taken last first: depth first, so that few directories wait open at a time.
        for (std::size_t i = hijas.size(); i-- > 1;)
            carpetas.push_back({std::move(hijas[i]), nodo->hijos[i]});
        std::optional<Trabajo> siguiente_carpeta;
        if (!hijas.empty() && !fallo && !detenida()) {
            siguiente_carpeta.emplace();
            siguiente_carpeta->carpeta = std::move(hijas[0]);
            siguiente_carpeta->nodo = nodo->hijos[0];
        } else {
            --listando;
        }
        if (!carpetas.empty() || !archivos.empty())
            despertar_a_uno();
        else if (terminado())
            hay_trabajo.notify_all();
        return siguiente_carpeta;
    }

    // The next work, waiting for it: a piece, a directory, or up to `hasta` files; nothing once
    // all is done, a thread failed or the pass was asked to stop. Pieces go first: they finish a
    // file already open; then directories, which bring more work for every thread.
    std::optional<Trabajo> tomar(std::size_t hasta)
    {
        auto bloqueo = cerrar(cerrojo);
        ++esperando;
        hay_trabajo.wait(bloqueo, [&] {
            return fallo || detenida() || !tareas.empty() || !carpetas.empty() || siguiente < por_abrir.size() ||
                   terminado();
        });
        --esperando;
        if (fallo || detenida()) {
            // Asked to stop, nobody else may be awake to tell the threads that sleep.
            hay_trabajo.notify_all();
            return std::nullopt;
        }
        std::optional<Trabajo> t;
        if (!tareas.empty()) {
            t.emplace();
            t->trozo = std::move(tareas.back());
            tareas.pop_back();
        } else if (!carpetas.empty()) {
            t.emplace();
            t->carpeta = std::move(carpetas.back().carpeta);
            t->nodo = carpetas.back().nodo;
            carpetas.pop_back();
            ++listando;
        } else if (siguiente < por_abrir.size()) {
            t.emplace();
            while (siguiente < por_abrir.size() && t->archivos.size() < hasta)
                t->archivos.push_back(por_abrir[siguiente++]);
            abriendo += t->archivos.size();
        }
        if (t)
            tomados += t->archivos.empty() ? 1 : t->archivos.size();
        // Work left behind wakes the next thread, which does the same: one wake-up per batch
        // taken, never every sleeper for work that only one of them will get.
        if (t && (!tareas.empty() || !carpetas.empty() || siguiente < por_abrir.size()))
            despertar_a_uno();
        return t;
    }

    // The thread that opened a file offers the pieces that others may search.
    void anadir_trozos(std::vector<Tarea>&& trozos)
    {
        const auto bloqueo = cerrar(cerrojo);
        for (Tarea& t : trozos)
            tareas.push_back(std::move(t));
        despertar_a_uno();
    }

    // The thread that took `n` files has queued every piece of them.
    void abiertos(std::size_t n)
    {
        const auto bloqueo = cerrar(cerrojo);
        abriendo -= n;
        if (terminado())
            hay_trabajo.notify_all();
    }

    // A failure that concerns the whole pass (out of memory): every thread stops.
    void fallar(std::exception_ptr causa)
    {
        const auto bloqueo = cerrar(cerrojo);
        if (!fallo)
            fallo = std::move(causa);
        hay_trabajo.notify_all();
    }

    // Once every thread has stopped: the files for the report in walk order, or the failure
    // thrown again. A directory none of whose files is for the report is passed over whole.
    ExamenesEnOrden entregar()
    {
        if (fallo)
            std::rethrow_exception(fallo);
        ExamenesEnOrden en_orden;
        en_orden.archivos = por_abrir.size();
        // Depth first, without a call per level: a tree may be as deep as its file system allows.
        std::vector<NodoDelRecorrido*> pendientes{&raiz_del_recorrido};
        while (!pendientes.empty()) {
            NodoDelRecorrido* n = pendientes.back();
            pendientes.pop_back();
            if (n->para_el_informe.load(std::memory_order_relaxed) > 0)
                for (Examen* e : n->examenes)
                    if (e->para_el_informe)
                        en_orden.para_el_informe.push_back(e);
            for (EntradaIlegible& i : n->carpetas_ilegibles)
                en_orden.carpetas_ilegibles.push_back(std::move(i));
            for (ArchivoRestaurado& r : n->restaurados)
                en_orden.restaurados.push_back(std::move(r));
            pendientes.insert(pendientes.end(), n->hijos.rbegin(), n->hijos.rend());
        }
        en_orden.registros = std::move(listados);
        return en_orden;
    }

    // Threads waiting for work now, and how many directories, files and pieces were taken so far.
    std::pair<std::size_t, std::uint64_t> esperando_y_tomados()
    {
        const auto bloqueo = cerrar(cerrojo);
        return {esperando, tomados};
    }

    bool detenida() const { return detener != nullptr && detener->load(std::memory_order_relaxed); }

private:
    // The queue is held for well under a microsecond at a time, by as many threads as there are
    // processors: waiting for it on the processor a moment costs less than going to sleep in the
    // system and being woken there, which is what a contended std::mutex does at once.
    static std::unique_lock<std::mutex> cerrar(std::mutex& m)
    {
        for (int intento = 0; intento < 100; ++intento) {
            if (m.try_lock())
                return std::unique_lock(m, std::adopt_lock);
#if defined(__x86_64__) || defined(_M_X64)
            _mm_pause();
#endif
        }
        return std::unique_lock(m);
    }

    void despertar_a_uno()
    {
        if (esperando > 0)
            hay_trabajo.notify_one();
    }
    bool terminado() const { return carpetas.empty() && listando == 0 && abriendo == 0; }

    struct PorListar {
        Carpeta carpeta;
        NodoDelRecorrido* nodo;
    };

    const std::atomic<bool>* detener;
    std::mutex cerrojo;
    std::condition_variable hay_trabajo;
    NodoDelRecorrido raiz_del_recorrido;
    std::vector<std::unique_ptr<Listados>> listados;
    // Every file handed in, in the order it came; those from `siguiente` on wait to be opened.
    std::vector<Examen*> por_abrir;
    std::vector<PorListar> carpetas;
    std::vector<Tarea> tareas;
    std::size_t siguiente = 0;
    std::size_t esperando = 0;
    std::size_t abriendo = 0;
    std::size_t listando = 0;
    std::uint64_t tomados = 0;
    std::exception_ptr fallo;
};
