// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Making the new content into a file, the same on every system: as it is made, its bytes are
// written and the stretches of the old file it keeps are copied from file to file where the system
// can; a large file's goes in whole batches past the system's cache where the file system takes
// such writes. Memory stays bounded by a piece of the replacement, and by two batches for a large
// file, whatever the file's size.

#include "escritura/pasos_de_reescritura.h"
#include "escritura/reescritura.h"
#include "sistema_archivos.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pasos_de_reescritura {

// The new content of a large file gathered in memory into whole batches, each written past the
// system's cache by a thread of its own while the next one is made: the device gets long writes
// from the first batch on, and the new file takes no pages of the cache, which would push out what
// other programs keep there and cost time to get back. The last batch is written padded to the
// alignment and the file then cut to its size. Where the system refuses a write past its cache (an
// alignment it does not take), that write and the rest go through the cache. `destino` writes past
// the cache already; it leaves the guard as it came in, writing through the cache.
template <class Sistema>
class EscrituraDirecta {
public:
    static constexpr std::size_t tanda = std::size_t(8) << 20;
    // Of the length, the offset and the address of a write past the cache.
    static constexpr std::size_t alineacion = 4096;

    EscrituraDirecta(ManejoNativo destino, const OperacionesDelSistema& operaciones)
        : destino(destino), operaciones(operaciones),
          memoria(std::make_unique_for_overwrite<char[]>(2 * tanda + alineacion))
    {
        const auto direccion = reinterpret_cast<std::uintptr_t>(memoria.get());
        llenando = memoria.get() + (alineacion - direccion % alineacion) % alineacion;
        escribiendo = llenando + tanda;
        // Without a thread of its own, each batch is written by the thread that makes them.
        try {
            escritor = std::jthread([this] { escribir_los_que_lleguen(); });
        } catch (const std::system_error&) {
        }
    }
    EscrituraDirecta(const EscrituraDirecta&) = delete;
    EscrituraDirecta& operator=(const EscrituraDirecta&) = delete;
    ~EscrituraDirecta()
    {
        {
            const std::lock_guard bloqueo(cerrojo);
            parar = true;
        }
        cambio.notify_all();
        if (escritor.joinable())
            escritor.join();
        if (sin_cache)
            Sistema::sin_cache(destino, false, operaciones);
    }

    // Each returns false once a write failed, `fallo()` then telling why.
    bool poner(std::string_view datos)
    {
        while (!datos.empty()) {
            const std::size_t n = std::min(datos.size(), tanda - lleno);
            std::memcpy(llenando + lleno, datos.data(), n);
            lleno += n;
            datos.remove_prefix(n);
            if (lleno == tanda && !entregar())
                return false;
        }
        return true;
    }
    // `largo` bytes of `origen` from `desde`, read straight into the batch.
    bool conservar(ManejoNativo origen, std::uint64_t desde, std::uint64_t largo)
    {
        while (largo > 0) {
            const std::size_t cabe = static_cast<std::size_t>(std::min<std::uint64_t>(tanda - lleno, largo));
            const std::int64_t n = leer_en(origen, llenando + lleno, cabe, desde);
            if (n <= 0) {
                fallo_de_lectura =
                    n < 0 ? ultimo_fallo<Sistema>(Sistema::error_de_lectura) : DesenlaceDelPaso::cortado();
                return false;
            }
            lleno += static_cast<std::size_t>(n);
            desde += static_cast<std::uint64_t>(n);
            largo -= static_cast<std::uint64_t>(n);
            if (lleno == tanda && !entregar())
                return false;
        }
        return true;
    }
    // Drops what was written: the content starts again.
    bool reiniciar()
    {
        if (!esperar())
            return false;
        lleno = 0;
        escritos = 0;
        relleno = false;
        fallo_de_lectura = {};
        return (Sistema::fijar_tamano(destino, 0) && Sistema::volver_al_inicio(destino)) || fallido();
    }
    // Writes the last batch and waits for every write.
    bool terminar()
    {
        if (lleno > 0 && !entregar())
            return false;
        if (!esperar())
            return false;
        return !relleno || Sistema::fijar_tamano(destino, escritos) || fallido();
    }
    // Once the batch being written, if any, is written: its error counts too.
    DesenlaceDelPaso fallo()
    {
        esperar();
        return fallo_de_lectura.hecho() ? fallo_de_escritura : fallo_de_lectura;
    }

private:
    // The last call on the file failed: its error is this write's. Always false.
    bool fallido()
    {
        fallo_de_escritura = ultimo_fallo<Sistema>(Sistema::error_de_escritura);
        return false;
    }
    // Hands the batch being filled to the writer, once the one before it is written.
    bool entregar()
    {
        if (!esperar())
            return false;
        std::swap(llenando, escribiendo);
        const std::size_t largo = std::exchange(lleno, 0);
        escritos += largo;
        if (!escritor.joinable()) {
            fallo_de_escritura = escribir_bloque(largo);
            return fallo_de_escritura.hecho();
        }
        {
            const std::lock_guard bloqueo(cerrojo);
            pendiente = largo;
        }
        cambio.notify_all();
        return true;
    }
    // Waits until no batch is being written: false when a write failed.
    bool esperar()
    {
        std::unique_lock bloqueo(cerrojo);
        cambio.wait(bloqueo, [this] { return pendiente == 0; });
        return fallo_de_escritura.hecho();
    }
    void escribir_los_que_lleguen()
    {
        for (;;) {
            std::unique_lock bloqueo(cerrojo);
            cambio.wait(bloqueo, [this] { return pendiente != 0 || parar; });
            if (pendiente == 0)
                return;
            const std::size_t largo = pendiente;
            bloqueo.unlock();
            const DesenlaceDelPaso fallo = escribir_bloque(largo);
            bloqueo.lock();
            fallo_de_escritura = fallo;
            pendiente = 0;
            bloqueo.unlock();
            cambio.notify_all();
        }
    }
    // Writes the batch handed on, `largo` bytes of it, past the cache while the system takes it.
    DesenlaceDelPaso escribir_bloque(std::size_t largo)
    {
        std::string_view datos(escribiendo, largo);
        if (sin_cache && largo % alineacion != 0) {
            const std::size_t con_relleno = (largo / alineacion + 1) * alineacion;
            std::memset(escribiendo + largo, 0, con_relleno - largo);
            datos = std::string_view(escribiendo, con_relleno);
            relleno = true;
        }
        while (!datos.empty()) {
            const std::int64_t n = operaciones.escribir(destino, datos.data(), datos.size());
            if (n < 0 && Sistema::interrumpido())
                continue;
            if (n < 0) {
                const DesenlaceDelPaso fallo = ultimo_fallo<Sistema>(Sistema::error_de_escritura);
                // Tried once more through the cache: a real failure fails there too.
                if (sin_cache && Sistema::sin_cache(destino, false, operaciones)) {
                    sin_cache = false;
                    continue;
                }
                return fallo;
            }
            if (n == 0)
                return DesenlaceDelPaso::fallido(Sistema::error_de_escritura);
            datos.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    const ManejoNativo destino;
    const OperacionesDelSistema& operaciones;
    std::unique_ptr<char[]> memoria;
    char* llenando;
    char* escribiendo;
    std::size_t lleno = 0;
    // Bytes handed to the writer, and whether the last of them went padded.
    std::uint64_t escritos = 0;
    bool relleno = false;
    bool sin_cache = true;
    DesenlaceDelPaso fallo_de_lectura;
    std::mutex cerrojo;
    std::condition_variable cambio;
    // Under `cerrojo`: the length of the batch handed and not yet written, the error of the last
    // write, and whether the guard goes.
    std::size_t pendiente = 0;
    DesenlaceDelPaso fallo_de_escritura;
    bool parar = false;
    std::jthread escritor;
};

// What the rewrite does once the new content ended as `contenido`: nothing when it is written
// whole, the rewrite going on, else the rewrite's outcome, the old file as it was. `fallo_de_salida()`
// tells why the output failed.
template <class Sistema, class FalloDeSalida>
std::optional<Desenlace> tras_el_contenido(const DesenlaceDelContenido& contenido, const FalloDeSalida& fallo_de_salida)
{
    switch (contenido.fin) {
    case DesenlaceDelContenido::Fin::hecho:
        return std::nullopt;
    case DesenlaceDelContenido::Fin::sin_cambios:
    case DesenlaceDelContenido::Fin::rechazado:
        return contenido.desenlace;
    case DesenlaceDelContenido::Fin::lectura_fallida:
        return Sistema::por_error_de_contenido(contenido.error);
    case DesenlaceDelContenido::Fin::salida_fallida:
        break;
    }
    return por_fallo<Sistema>(fallo_de_salida());
}

// Writes the new content made from `origen` into `destino`; with `en_bloques`, where `destino`
// writes past the system's cache, in whole batches (EscrituraDirecta). Nothing when it is all
// written; else the rewrite's outcome.
template <class Sistema>
std::optional<Desenlace> escribir_nuevo(ManejoNativo destino, ManejoNativo origen, const ContenidoNuevo& nuevo,
                                        const OperacionesDelSistema& operaciones, bool en_bloques = false)
{
    if constexpr (Sistema::escribe_sin_cache)
        if (en_bloques) {
            EscrituraDirecta<Sistema> directa(destino, operaciones);
            const SalidaDeContenido salida{
                [&](std::string_view datos) { return directa.poner(datos); },
                [&](std::uint64_t desde, std::uint64_t largo) { return directa.conservar(origen, desde, largo); },
                [&] { return directa.reiniciar(); }};
            DesenlaceDelContenido contenido = nuevo(origen, salida);
            if (contenido.fin == DesenlaceDelContenido::Fin::hecho && !directa.terminar())
                contenido = DesenlaceDelContenido::salida_fallida();
            return tras_el_contenido<Sistema>(contenido, [&] { return directa.fallo(); });
        }
    DesenlaceDelPaso fallo_de_escritura;
    std::vector<char> memoria;
    bool sin_copia = false;
    SalidaDeContenido salida{[&](std::string_view datos) {
                                 fallo_de_escritura = escribir_todo<Sistema>(destino, datos, operaciones);
                                 return fallo_de_escritura.hecho();
                             },
                             nullptr,
                             [&] {
                                 if (Sistema::fijar_tamano(destino, 0) && Sistema::volver_al_inicio(destino))
                                     return true;
                                 fallo_de_escritura = ultimo_fallo<Sistema>(Sistema::error_de_escritura);
                                 return false;
                             }};
    // Where the system cannot copy, kept bytes go as bytes: read again, they would cost a read more.
    if constexpr (Sistema::copia_entre_archivos)
        salida.conservar = [&](std::uint64_t desde, std::uint64_t largo) {
            fallo_de_escritura =
                conservar_tramo<Sistema>(origen, desde, largo, destino, memoria, sin_copia, operaciones);
            return fallo_de_escritura.hecho();
        };
    return tras_el_contenido<Sistema>(nuevo(origen, salida), [&] { return fallo_de_escritura; });
}

} // namespace pasos_de_reescritura
