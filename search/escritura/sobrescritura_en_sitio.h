// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Overwriting a file in place, the same on every system, its old bytes kept in a journal
// (diario.h) until the new ones are on the device, and putting those old bytes back.

#include "escritura/diario.h"
#include "escritura/escritura_del_contenido.h"
#include "escritura/pasos_de_reescritura.h"
#include "escritura/reescritura.h"
#include "sistema_archivos.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pasos_de_reescritura {

// Writes back into `archivo` the old bytes that the journal `diario` holds after the new ones, as
// its record says, and flushes them.
template <class Sistema>
DesenlaceDelPaso restaurar(ManejoNativo diario, ManejoNativo archivo, const RegistroDeDiario& registro,
                           std::vector<char>& memoria, const OperacionesDelSistema& operaciones)
{
    if (!Sistema::volver_al_inicio(archivo))
        return DesenlaceDelPaso::fallido(Sistema::ultimo_error());
    if (const DesenlaceDelPaso copiado = copiar_del_diario<Sistema>(diario, registro.tamano_nuevo, registro.tamano_viejo,
                                                                    archivo, memoria, operaciones);
        !copiado.hecho())
        return copiado;
    if (!Sistema::fijar_tamano(archivo, registro.tamano_viejo))
        return DesenlaceDelPaso::fallido(Sistema::ultimo_error());
    return Sistema::sincronizar(archivo, operaciones);
}

// Writes into the journal open as `diario`, and flushes, the new content made from `origen`, then
// the old bytes of `origen` (the file `esperado`), then its record, and names it: its record, or
// the rewrite's outcome when it could not be made, the file then as it was.
template <class Sistema, class Diario>
std::variant<RegistroDeDiario, Desenlace> escribir_diario(Diario& diario, ManejoNativo origen,
                                                          const IdentidadArchivo& esperado, const ContenidoNuevo& nuevo,
                                                          std::vector<char>& memoria,
                                                          const OperacionesDelSistema& operaciones)
{
    const ManejoNativo propio = diario.archivo.get();
    if (const std::optional<Desenlace> fin = escribir_nuevo<Sistema>(propio, origen, nuevo, operaciones))
        return *fin;
    const std::optional<EstadoArchivo> hecho = estado_de(propio);
    if (!hecho)
        return Sistema::por_error(Sistema::ultimo_error());
    const RegistroDeDiario registro{esperado.dispositivo, esperado.nodo, hecho->identidad.tamano, esperado.tamano};
    if (!Sistema::situar(propio, registro.tamano_nuevo))
        return Sistema::por_error(Sistema::ultimo_error());
    if (const DesenlaceDelPaso copiado =
            copiar_tramo<Sistema>(origen, 0, registro.tamano_viejo, propio, memoria, operaciones);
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
    return registro;
}

// Writes over `destino` the new content that the journal `diario` holds, as its record says, and
// flushes it; when that fails, the old bytes go back from the journal, which stays if they cannot.
template <class Sistema, class Diario>
Desenlace sobrescribir_desde_el_diario(Descriptor& destino, Diario& diario, const RegistroDeDiario& registro,
                                       std::vector<char>& memoria, const OperacionesDelSistema& operaciones)
{
    const ManejoNativo propio = diario.archivo.get();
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
                                const ContenidoNuevo& nuevo, const OperacionesDelSistema& operaciones,
                                const CrearDiario& crear_diario)
{
    auto diario = crear_diario();
    if (!diario.archivo)
        return Sistema::por_error_al_crear(Sistema::ultimo_error());
    std::vector<char> memoria;
    const std::variant<RegistroDeDiario, Desenlace> escrito =
        escribir_diario<Sistema>(diario, origen, esperado, nuevo, memoria, operaciones);
    if (const Desenlace* fin = std::get_if<Desenlace>(&escrito))
        return *fin;
    // Written by another program while the new content was made: its bytes are not ours to replace.
    const std::optional<EstadoArchivo> ahora = estado_de(destino.get());
    if (!ahora)
        return Sistema::por_error(Sistema::ultimo_error());
    if (ahora->identidad != esperado)
        return Desenlace::archivo_cambiado;
    return sobrescribir_desde_el_diario<Sistema>(destino, diario, std::get<RegistroDeDiario>(escrito), memoria,
                                                 operaciones);
}

} // namespace pasos_de_reescritura
