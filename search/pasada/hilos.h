// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The helper threads of a pass: how many, how they start, and work shared among them. A thread
// that does not start leaves its work to those that did; no thread outlives the call that
// started it.

#include "operaciones_del_sistema.h"
#include "sistema_archivos.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// How many threads a pass uses when it was asked for `pedidos` (0: the pass chooses): as many as
// the processor runs to search; to rewrite, at least four, as rewrites mostly wait on the disk
// (freeing the old blocks can wait for the device).
inline unsigned hilos_de(unsigned pedidos, bool reescribiendo)
{
    if (pedidos != 0)
        return pedidos;
    const unsigned procesador = procesadores_del_proceso();
    return reescribiendo ? std::max(4u, procesador) : procesador;
}

// Up to `n` threads running `trabajar`. When none starts, the failure is thrown.
template <class Trabajo>
std::vector<std::jthread> lanzar_hilos(const LanzarHilo& lanzar, unsigned n, const Trabajo& trabajar)
{
    std::vector<std::jthread> hilos;
    try {
        for (unsigned h = 0; h < n; ++h)
            hilos.push_back(lanzar(trabajar));
    } catch (...) {
        if (hilos.empty())
            throw;
    }
    return hilos;
}

// Calls `tarea(i)` for every i below `n` on `hilos` threads, the calling one included, and
// returns when all are done; the first exception a call throws is thrown again here.
template <class Tarea>
void en_paralelo(const LanzarHilo& lanzar, std::size_t n, unsigned hilos, const Tarea& tarea)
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
                ayudantes = lanzar_hilos(lanzar, static_cast<unsigned>(juntos - 1), trabajar);
        } catch (...) {
        }
        trabajar();
    }
    if (fallo)
        std::rethrow_exception(fallo);
}
