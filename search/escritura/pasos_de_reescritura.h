// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The steps of a rewrite that are the same on every system, written once: writing all of a
// buffer, copying a stretch of a file into another, making the new content into a file, and
// overwriting a file in place with its old bytes kept in a journal. Each system's file
// (reescritura_posix.cpp, reescritura_win32.cpp) instantiates them with a `Sistema` that holds
// only its calls:
//   static int ultimo_error();                   the error of the last failed call, or 0
//   static bool interrumpido();                  the last failed call may simply be made again
//   static constexpr int error_de_escritura, error_de_lectura;   for a failure the system names not
//   static Desenlace por_error(int error);       a system error as the reason the user reads
//   static Desenlace por_error_de_contenido(int r);   a failed read while the content was made
//   static Desenlace por_error_al_crear(int error);   a file beside the destination not made
//   static bool volver_al_inicio(ManejoNativo);  the next write goes to offset 0
//   static bool situar(ManejoNativo, std::uint64_t desplazamiento);   the next write goes there
//   static DesenlaceDelPaso reservar(ManejoNativo, std::uint64_t viejo, std::uint64_t tamano,
//       const OperacionesEscritura&);            grows the file from `viejo` to `tamano`, its
//       space taken on the device
//   static bool fijar_tamano(ManejoNativo, std::uint64_t tamano);
//   static DesenlaceDelPaso sincronizar(ManejoNativo, const OperacionesEscritura&);
//   static void cerrar_hecho(Descriptor&, const OperacionesEscritura&);  closes a finished file
//   static constexpr bool escribe_sin_cache;     the system can write a file past its cache, and
//       where it can:
//   static bool sin_cache(ManejoNativo, bool si, const OperacionesEscritura&);   turns that on or
//       off for a file: false when refused
//   static constexpr bool copia_entre_archivos;  the system can copy from file to file itself;
//   and where it can:
//   static std::int64_t copiar_entre_archivos(ManejoNativo origen, std::uint64_t desde,
//       ManejoNativo destino, std::uint64_t largo, const OperacionesEscritura&);   bytes the
//       system copied itself to where `destino` stands, 0 when it copies none, -1 on an error
// Errors are the system's own numbers (errno, GetLastError()), 0 for none.

#include "escritura/diario.h"
#include "escritura/reescritura.h"
#include "sistema_archivos.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// What a step of a rewrite that reads or writes files came to.
struct DesenlaceDelPaso {
    enum class Fin : std::uint8_t {
        hecho,
        // A call failed, with the system's error number `error`.
        fallido,
        // A read found the file it copies from ended before the bytes it was to have: the file
        // was cut short meanwhile.
        archivo_cortado,
    };
    Fin fin = Fin::hecho;
    int error = 0;

    bool hecho() const { return fin == Fin::hecho; }
    static DesenlaceDelPaso fallido(int error) { return {Fin::fallido, error}; }
    static DesenlaceDelPaso cortado() { return {Fin::archivo_cortado}; }
};

// Calls `tarea(i)` for every i below `n`, many at once.
using Repartir = std::function<void(std::size_t n, const std::function<void(std::size_t i)>& tarea)>;

// The folders in which new files took old ones' places during a rewrite of many files: a folder's
// entry is on the device only once the folder is flushed, which is done once per folder, many at
// once, when too many wait and at the end. Where a new name needs no such flush (Windows, whose
// moves are written through), nothing. Takes `operaciones.carpeta_cambiada` for itself.
class CarpetasCambiadas {
public:
    CarpetasCambiadas(OperacionesEscritura& operaciones, Repartir repartir);
    CarpetasCambiadas(const CarpetasCambiadas&) = delete;
    CarpetasCambiadas& operator=(const CarpetasCambiadas&) = delete;
    // Flushes those still waiting.
    ~CarpetasCambiadas();
    void volcar();

private:
    struct Datos;
    std::unique_ptr<Datos> datos;
};

// A new file beside the destination, its content written and on its way to the device, waiting
// to be put in place; each system keeps besides what it needs for that (`colocar`).
struct ReescrituraPreparada::Aparte {
    explicit Aparte(const OperacionesEscritura& operaciones) : operaciones(operaciones) {}
    Aparte(const Aparte&) = delete;
    Aparte& operator=(const Aparte&) = delete;
    virtual ~Aparte() = default;

    // The new file, open.
    virtual ManejoNativo nuevo() const = 0;
    // Puts the new file, flushed, in the destination's place, provided the destination is still
    // the file that was searched.
    virtual Desenlace colocar() = 0;

    const OperacionesEscritura& operaciones;
    // The system's error of the flush that failed; 0 while none did.
    unsigned long fallo_del_volcado = 0;
};

namespace pasos_de_reescritura {

// The last call failed: its error, or `si_ninguno` when the system named none.
template <class Sistema>
DesenlaceDelPaso ultimo_fallo(int si_ninguno)
{
    const int error = Sistema::ultimo_error();
    return DesenlaceDelPaso::fallido(error != 0 ? error : si_ninguno);
}

// Writes all of `datos`.
template <class Sistema>
DesenlaceDelPaso escribir_todo(ManejoNativo archivo, std::string_view datos, const OperacionesEscritura& operaciones)
{
    while (!datos.empty()) {
        const std::int64_t n = operaciones.escribir(archivo, datos.data(), datos.size());
        if (n < 0 && Sistema::interrumpido())
            continue;
        if (n < 0)
            return ultimo_fallo<Sistema>(Sistema::error_de_escritura);
        if (n == 0)
            return DesenlaceDelPaso::fallido(Sistema::error_de_escritura);
        datos.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Copies `largo` bytes of `origen` from `desde` to where `destino` stands, through `memoria`.
template <class Sistema>
DesenlaceDelPaso copiar_tramo(ManejoNativo origen, std::uint64_t desde, std::uint64_t largo, ManejoNativo destino,
                              std::vector<char>& memoria, const OperacionesEscritura& operaciones)
{
    if (largo > 0 && memoria.empty())
        memoria.resize(std::size_t(1) << 20);
    while (largo > 0) {
        const std::int64_t n =
            leer_en(origen, memoria.data(), static_cast<std::size_t>(std::min<std::uint64_t>(memoria.size(), largo)), desde);
        if (n == 0)
            return DesenlaceDelPaso::cortado();
        if (n < 0)
            return ultimo_fallo<Sistema>(Sistema::error_de_lectura);
        if (const DesenlaceDelPaso escrito =
                escribir_todo<Sistema>(destino, {memoria.data(), static_cast<std::size_t>(n)}, operaciones);
            !escrito.hecho())
            return escrito;
        desde += static_cast<std::uint64_t>(n);
        largo -= static_cast<std::uint64_t>(n);
    }
    return {};
}

// Copies `largo` bytes of the journal `diario` from `desde` to where `destino` stands. The journal
// is this rewrite's own file: one that ends before them is a failed read, not a file that changed.
template <class Sistema>
DesenlaceDelPaso copiar_del_diario(ManejoNativo diario, std::uint64_t desde, std::uint64_t largo, ManejoNativo destino,
                                   std::vector<char>& memoria, const OperacionesEscritura& operaciones)
{
    const DesenlaceDelPaso copiado = copiar_tramo<Sistema>(diario, desde, largo, destino, memoria, operaciones);
    return copiado.fin == DesenlaceDelPaso::Fin::archivo_cortado ? DesenlaceDelPaso::fallido(Sistema::error_de_lectura)
                                                                  : copiado;
}

// The reason the user reads for a failed step that read the file searched: one cut short changed.
// A failure that no call recorded (the output stopped by its caller) is a failed write.
template <class Sistema>
Desenlace por_fallo(DesenlaceDelPaso paso)
{
    return paso.fin == DesenlaceDelPaso::Fin::archivo_cortado ? Desenlace::archivo_cambiado
                                                               : Sistema::por_error(paso.error);
}

// Puts `largo` bytes of `origen` from `desde` where `destino` stands: copied by the system where it
// can, else read into `memoria` and written; once the system copied none, the rest of this file's
// stretches go through memory without asking it again (`sin_copia`).
template <class Sistema>
DesenlaceDelPaso conservar_tramo(ManejoNativo origen, std::uint64_t desde, std::uint64_t largo, ManejoNativo destino,
                                 std::vector<char>& memoria, bool& sin_copia, const OperacionesEscritura& operaciones)
{
    while (largo > 0 && !sin_copia) {
        const std::int64_t n = Sistema::copiar_entre_archivos(origen, desde, destino, largo, operaciones);
        if (n < 0 && Sistema::interrumpido())
            continue;
        if (n < 0)
            return ultimo_fallo<Sistema>(Sistema::error_de_escritura);
        if (n == 0)
            sin_copia = true;
        desde += static_cast<std::uint64_t>(n);
        largo -= static_cast<std::uint64_t>(n);
    }
    return copiar_tramo<Sistema>(origen, desde, largo, destino, memoria, operaciones);
}

// The new content of a large file gathered in memory into whole blocks, each written past the
// system's cache by a thread of its own while the next one is made: the device gets long writes
// from the first block on, and the new file takes no pages of the cache, which would push out what
// other programs keep there and cost time to get (0.85 s per GiB on a virtual machine that gives
// free memory back to its host). The last block is written padded to the alignment and the file
// then cut to its size. Where the system refuses a write past its cache (an alignment it does not
// take), that write and the rest go through the cache. `destino` writes past the cache already;
// it leaves the guard as it came in, writing through the cache.
template <class Sistema>
class EscrituraEnBloques {
public:
    static constexpr std::size_t bloque = std::size_t(8) << 20;
    // Of the length, the offset and the address of a write past the cache.
    static constexpr std::size_t alineacion = 4096;

    EscrituraEnBloques(ManejoNativo destino, const OperacionesEscritura& operaciones)
        : destino(destino), operaciones(operaciones),
          memoria(std::make_unique_for_overwrite<char[]>(2 * bloque + alineacion))
    {
        const auto direccion = reinterpret_cast<std::uintptr_t>(memoria.get());
        llenando = memoria.get() + (alineacion - direccion % alineacion) % alineacion;
        escribiendo = llenando + bloque;
        // Without a thread of its own, each block is written by the thread that makes them.
        try {
            escritor = std::jthread([this] { escribir_los_que_lleguen(); });
        } catch (const std::system_error&) {
        }
    }
    EscrituraEnBloques(const EscrituraEnBloques&) = delete;
    EscrituraEnBloques& operator=(const EscrituraEnBloques&) = delete;
    ~EscrituraEnBloques()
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
            const std::size_t n = std::min(datos.size(), bloque - lleno);
            std::memcpy(llenando + lleno, datos.data(), n);
            lleno += n;
            datos.remove_prefix(n);
            if (lleno == bloque && !entregar())
                return false;
        }
        return true;
    }
    // `largo` bytes of `origen` from `desde`, read straight into the block.
    bool conservar(ManejoNativo origen, std::uint64_t desde, std::uint64_t largo)
    {
        while (largo > 0) {
            const std::size_t cabe = static_cast<std::size_t>(std::min<std::uint64_t>(bloque - lleno, largo));
            const std::int64_t n = leer_en(origen, llenando + lleno, cabe, desde);
            if (n <= 0) {
                fallo_de_lectura =
                    n < 0 ? ultimo_fallo<Sistema>(Sistema::error_de_lectura) : DesenlaceDelPaso::cortado();
                return false;
            }
            lleno += static_cast<std::size_t>(n);
            desde += static_cast<std::uint64_t>(n);
            largo -= static_cast<std::uint64_t>(n);
            if (lleno == bloque && !entregar())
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
    // Writes the last block and waits for every write.
    bool terminar()
    {
        if (lleno > 0 && !entregar())
            return false;
        if (!esperar())
            return false;
        return !relleno || Sistema::fijar_tamano(destino, escritos) || fallido();
    }
    // Once the block being written, if any, is written: its error counts too.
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
    // Hands the block being filled to the writer, once the one before it is written.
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
    // Waits until no block is being written: false when a write failed.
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
    // Writes the block handed on, `largo` bytes of it, past the cache while the system takes it.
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
    const OperacionesEscritura& operaciones;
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
    // Under `cerrojo`: the length of the block handed and not yet written, the error of the last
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
// writes past the system's cache, in whole blocks (EscrituraEnBloques). Nothing when it is all
// written; else the rewrite's outcome.
template <class Sistema>
std::optional<Desenlace> escribir_nuevo(ManejoNativo destino, ManejoNativo origen, const ContenidoNuevo& nuevo,
                                        const OperacionesEscritura& operaciones, bool en_bloques = false)
{
    if constexpr (Sistema::escribe_sin_cache)
        if (en_bloques) {
            EscrituraEnBloques<Sistema> bloques(destino, operaciones);
            const SalidaDeContenido salida{
                [&](std::string_view datos) { return bloques.poner(datos); },
                [&](std::uint64_t desde, std::uint64_t largo) { return bloques.conservar(origen, desde, largo); },
                [&] { return bloques.reiniciar(); }};
            DesenlaceDelContenido contenido = nuevo(origen, salida);
            if (contenido.fin == DesenlaceDelContenido::Fin::hecho && !bloques.terminar())
                contenido = DesenlaceDelContenido::salida_fallida();
            return tras_el_contenido<Sistema>(contenido, [&] { return bloques.fallo(); });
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

// Writes back into `archivo` the old bytes that the journal `diario` holds after the new ones, as
// its record says, and flushes them.
template <class Sistema>
DesenlaceDelPaso restaurar(ManejoNativo diario, ManejoNativo archivo, const RegistroDeDiario& registro,
                           std::vector<char>& memoria, const OperacionesEscritura& operaciones)
{
    if (!Sistema::volver_al_inicio(archivo))
        return DesenlaceDelPaso::fallido(Sistema::ultimo_error());
    if (const DesenlaceDelPaso copiado = copiar_del_diario<Sistema>(diario, registro.tamano_nuevo,
                                                                    registro.tamano_viejo, archivo, memoria, operaciones);
        !copiado.hecho())
        return copiado;
    if (!Sistema::fijar_tamano(archivo, registro.tamano_viejo))
        return DesenlaceDelPaso::fallido(Sistema::ultimo_error());
    return Sistema::sincronizar(archivo, operaciones);
}

// Overwrites `destino`, the file open for writing, where it is, keeping its identity: for a file
// with several names, which a new file put in its place would part from its other names, or an
// owner this process cannot give a new file. The journal (diario.h; `crear_diario()` makes it,
// locked and without a name) gets the new content, then the old, then its record; it is flushed
// and named, and the space the new content needs is taken, before any old byte is touched, so a
// failure to make the content or a full disk leaves the file as it was. A failure after that
// writes the old bytes back, and if that fails too, the journal stays. The journal goes once the
// new bytes are flushed.
// The journal's guard gives, besides `archivo`: `nombrar(operaciones)`, which names it and flushes
// its folder, `quitar(operaciones)`, which removes it and flushes its folder, and `guardar()`,
// which keeps it when the guard goes.
template <class Sistema, class CrearDiario>
Desenlace sobrescribir_en_sitio(Descriptor& destino, ManejoNativo origen, const IdentidadArchivo& esperado,
                                const ContenidoNuevo& nuevo, const OperacionesEscritura& operaciones,
                                const CrearDiario& crear_diario)
{
    auto diario = crear_diario();
    if (!diario.archivo)
        return Sistema::por_error_al_crear(Sistema::ultimo_error());
    const ManejoNativo propio = diario.archivo.get();
    if (const std::optional<Desenlace> fin = escribir_nuevo<Sistema>(propio, origen, nuevo, operaciones))
        return *fin;
    const std::optional<EstadoArchivo> hecho = estado_de(propio);
    if (!hecho)
        return Sistema::por_error(Sistema::ultimo_error());
    const RegistroDeDiario registro{esperado.dispositivo, esperado.nodo, hecho->identidad.tamano, esperado.tamano};
    std::vector<char> memoria;
    if (!Sistema::situar(propio, registro.tamano_nuevo))
        return Sistema::por_error(Sistema::ultimo_error());
    if (const DesenlaceDelPaso copiado = copiar_tramo<Sistema>(origen, 0, registro.tamano_viejo, propio, memoria, operaciones);
        !copiado.hecho())
        return por_fallo<Sistema>(copiado);
    const std::optional<std::string> final = registro_de_diario(propio, registro);
    if (!final)
        return Sistema::por_error(Sistema::error_de_lectura);
    if (const DesenlaceDelPaso escrito = escribir_todo<Sistema>(propio, *final, operaciones); !escrito.hecho())
        return Sistema::por_error(escrito.error);
    if (const DesenlaceDelPaso volcado = Sistema::sincronizar(propio, operaciones); !volcado.hecho())
        return Sistema::por_error(volcado.error);
    if (const DesenlaceDelPaso nombrado = diario.nombrar(operaciones); !nombrado.hecho())
        return Sistema::por_error(nombrado.error);
    // Written by another program while the new content was made: its bytes are not ours to replace.
    const std::optional<EstadoArchivo> ahora = estado_de(destino.get());
    if (!ahora)
        return Sistema::por_error(Sistema::ultimo_error());
    if (ahora->identidad != esperado)
        return Desenlace::archivo_cambiado;

    if (registro.tamano_nuevo > registro.tamano_viejo) {
        if (const DesenlaceDelPaso reservado =
                Sistema::reservar(destino.get(), registro.tamano_viejo, registro.tamano_nuevo, operaciones);
            !reservado.hecho()) {
            // Some file systems emulate the reservation by writing; drop what it may have added.
            Sistema::fijar_tamano(destino.get(), registro.tamano_viejo);
            return Sistema::por_error(reservado.error);
        }
    }
    DesenlaceDelPaso fallo =
        Sistema::volver_al_inicio(destino.get())
            ? copiar_del_diario<Sistema>(propio, 0, registro.tamano_nuevo, destino.get(), memoria, operaciones)
            : DesenlaceDelPaso::fallido(Sistema::ultimo_error());
    if (fallo.hecho() && !Sistema::fijar_tamano(destino.get(), registro.tamano_nuevo))
        fallo = DesenlaceDelPaso::fallido(Sistema::ultimo_error());
    if (fallo.hecho())
        fallo = Sistema::sincronizar(destino.get(), operaciones);
    if (fallo.hecho()) {
        // The new bytes are written and flushed: they are what the file holds now, whatever a
        // late error says. A journal that could not be removed is removed by a later pass, which
        // finds the whole new content in the file.
        diario.quitar(operaciones);
        Sistema::cerrar_hecho(destino, operaciones);
        return Desenlace::hecha;
    }
    if (restaurar<Sistema>(propio, destino.get(), registro, memoria, operaciones).hecho())
        diario.quitar(operaciones);
    else
        // The journal is the only whole copy of the old bytes: it stays, for a later pass.
        diario.guardar();
    return Sistema::por_error(fallo.error);
}

} // namespace pasos_de_reescritura
