// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the rewrite's tests share: an old and a new content, and a rewrite of a file as it is now.

#include "descriptor.h"
#include "escritura/reescritura.h"

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace {

const std::string viejo = "contenido viejo\n";
const std::string nuevo(20000, 'n');

inline IdentidadArchivo identidad_actual(const std::filesystem::path& ruta)
{
    const Descriptor d = abrir_para_leer(ruta.string());
    const std::optional<EstadoArchivo> estado = d ? estado_de(d.get()) : std::nullopt;
    return estado ? estado->identidad : IdentidadArchivo{};
}

// What a new content made here came to: all of it handed to the output, or the output failed.
inline DesenlaceDelContenido escrito_si(bool escrito)
{
    return escrito ? DesenlaceDelContenido::hecho() : DesenlaceDelContenido::salida_fallida();
}

// New content that does not depend on the old one.
inline ContenidoNuevo fijo(std::string contenido)
{
    return [contenido](int, const SalidaDeContenido& salida) { return escrito_si(salida.escribir(contenido)); };
}

// The rewrite of the file at `ruta` as it is now, with `contenido` as its new content.
inline Desenlace reescribir(const std::filesystem::path& ruta, const std::string& contenido,
                            const OperacionesDelSistema& operaciones = operaciones_del_sistema())
{
    return reescribir_archivo(ruta, identidad_actual(ruta), fijo(contenido), operaciones);
}

inline struct stat estado_de(const std::filesystem::path& p)
{
    struct stat e {};
    ::stat(p.c_str(), &e);
    return e;
}

} // namespace
