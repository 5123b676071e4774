// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The steps of a rewrite that are the same on every system, written once: here writing all of a
// buffer and copying a stretch of a file into another; making the new content into a file in
// escritura_del_contenido.h; overwriting a file in place with its old bytes kept in a journal in
// sobrescritura_en_sitio.h. Each system's files (reescritura_posix.cpp, reescritura_win32.cpp and
// their journals' diario_posix.cpp, diario_win32.cpp) instantiate them with a `Sistema`
// (sistema_de_reescritura_posix.h, sistema_de_reescritura_win32.h) that holds only its calls:
//   static int ultimo_error();                   the error of the last failed call, or 0
//   static bool interrumpido();                  the last failed call may simply be made again
//   static constexpr int error_de_escritura, error_de_lectura;   for a failure the system names not
//   static Desenlace por_error(int error);       a system error as the reason the user reads
//   static Desenlace por_error_de_contenido(int r);   a failed read while the content was made
//   static Desenlace por_error_al_crear(int error);   a file beside the destination not made
//   static bool volver_al_inicio(ManejoNativo);  the next write goes to offset 0
//   static bool situar(ManejoNativo, std::uint64_t desplazamiento);   the next write goes there
//   static DesenlaceDelPaso reservar(ManejoNativo, std::uint64_t viejo, std::uint64_t tamano,
//       const OperacionesDelSistema&);            grows the file from `viejo` to `tamano`, its
//       space taken on the device
//   static bool fijar_tamano(ManejoNativo, std::uint64_t tamano);
//   static DesenlaceDelPaso sincronizar(ManejoNativo, const OperacionesDelSistema&);
//   static void cerrar_hecho(Descriptor&, const OperacionesDelSistema&);  closes a finished file
//   static constexpr bool escribe_sin_cache;     the system can write a file past its cache, and
//       where it can:
//   static bool sin_cache(ManejoNativo, bool si, const OperacionesDelSistema&);   turns that on or
//       off for a file: false when refused
//   static constexpr bool copia_entre_archivos;  the system can copy from file to file itself;
//   and where it can:
//   static std::int64_t copiar_entre_archivos(ManejoNativo origen, std::uint64_t desde,
//       ManejoNativo destino, std::uint64_t largo, const OperacionesDelSistema&);   bytes the
//       system copied itself to where `destino` stands, 0 when it copies none, -1 on an error
// Errors are the system's own numbers (errno, GetLastError()), 0 for none.

#include "escritura/reescritura.h"
#include "sistema_archivos.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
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
    CarpetasCambiadas(OperacionesDelSistema& operaciones, Repartir repartir);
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
// to be put in place; each system keeps besides what it needs for that (`sustituir`).
struct ReescrituraPreparada::Aparte {
    explicit Aparte(const OperacionesDelSistema& operaciones) : operaciones(operaciones) {}
    Aparte(const Aparte&) = delete;
    Aparte& operator=(const Aparte&) = delete;
    virtual ~Aparte() = default;

    // The new file, open.
    virtual ManejoNativo nuevo() const = 0;
    // Puts the new file, flushed, in the destination's place, provided the destination is still
    // the file that was searched.
    virtual Desenlace sustituir() = 0;

    const OperacionesDelSistema& operaciones;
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
DesenlaceDelPaso escribir_todo(ManejoNativo archivo, std::string_view datos, const OperacionesDelSistema& operaciones)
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
                              std::vector<char>& memoria, const OperacionesDelSistema& operaciones)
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
                                   std::vector<char>& memoria, const OperacionesDelSistema& operaciones)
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
                                 std::vector<char>& memoria, bool& sin_copia, const OperacionesDelSistema& operaciones)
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

} // namespace pasos_de_reescritura
