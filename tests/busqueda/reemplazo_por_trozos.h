// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "escritura/reemplazo.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The new bytes of `contenido` when a replacement is fed it `trozo` bytes at a time, or nothing
// when the file is refused: its encoding cannot hold the replacement, or the new bytes would read
// otherwise. With `tramo_minimo` above 0, each stretch it keeps that long is handed off by its
// offset and put back from `contenido`, as a rewrite copies it from the old file.
inline std::optional<std::string> reemplazo_por_trozos(const Patron& patron, std::string_view reemplazo,
                                                       Codificacion codificacion, std::string_view contenido,
                                                       std::size_t trozo, std::size_t tramo_minimo = 0)
{
    if (!codificar_para(reemplazo, codificacion))
        return std::nullopt;
    ReemplazoEnCurso en_curso(patron, reemplazo, codificacion);
    std::string salida;
    if (tramo_minimo > 0)
        en_curso.apartar_tramos(
            [&](std::uint64_t desde, std::uint64_t largo) {
                salida.append(contenido.substr(static_cast<std::size_t>(desde), static_cast<std::size_t>(largo)));
                return true;
            },
            tramo_minimo);
    for (std::size_t i = 0; i < contenido.size(); i += trozo)
        en_curso.agregar(contenido.substr(i, trozo), salida);
    en_curso.terminar(salida);
    if (en_curso.cambia_vecinos())
        return std::nullopt;
    return salida;
}
