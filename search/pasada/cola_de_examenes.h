// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The queue between the thread that walks the tree and the threads that search the files it
// lists: files in walk order, each with a slot for what its search found, and the pieces of large
// files that any thread may take.

#include "lectura/lectura_archivo.h"
#include "recorrido.h"
#include "resultado.h"
#include "sistema_archivos.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

// One file of the walk and what its search found: one result per piece, none when the file
// could not be opened or is not a regular file. Kept in a deque, which never moves an element
// that a thread is filling in.
struct Examen {
    explicit Examen(ArchivoEncontrado a) : archivo(std::move(a)) {}

    ArchivoEncontrado archivo;
    // The file as the search found it, after following links: the rewrite must find the same.
    IdentidadArchivo identidad;
    std::vector<BusquedaEnTrozo> trozos;
    // Why a regular file could not be read; nothing when it was, or when it is no such file.
    std::optional<Ilegible> ilegible;
    // Pieces still being searched, and whether one of those done holds the text: the last piece
    // to end counts the file.
    std::atomic<std::size_t> pendientes{0};
    std::atomic<bool> con_texto{false};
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
            examenes.emplace_back(std::move(archivo));
        despertar_a_uno();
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
        std::optional<Trabajo> t;
        if (!tareas.empty()) {
            t = Trabajo{std::move(tareas.back()), {}};
            tareas.pop_back();
        } else if (siguiente < examenes.size()) {
            t.emplace();
            while (siguiente < examenes.size() && t->archivos.size() < hasta)
                t->archivos.push_back(&examenes[siguiente++]);
            abriendo += t->archivos.size();
        }
        // Work left behind wakes the next thread, which does the same: one wake-up per batch
        // taken, never every sleeper for work that only one of them will get.
        if (t && (!tareas.empty() || siguiente < examenes.size()))
            despertar_a_uno();
        return t;
    }

    // The thread that opened a file offers the pieces that others may search.
    void anadir_trozos(std::vector<Tarea>&& trozos)
    {
        const std::lock_guard bloqueo(cerrojo);
        for (Tarea& t : trozos)
            tareas.push_back(std::move(t));
        despertar_a_uno();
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
    void despertar_a_uno()
    {
        if (esperando > 0)
            hay_trabajo.notify_one();
    }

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
