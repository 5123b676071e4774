// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/diario.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace {

// Fixed width, so that the record is found at the very end of the journal whatever it holds.
constexpr const char* formato = "\ntesmivar-diario 1 %020" PRIu64 " %020" PRIu64 " %020" PRIu64 "\n";

} // namespace

std::string registro_de_diario(const IdentidadArchivo& archivo)
{
    char registro[largo_del_registro + 1];
    std::snprintf(registro, sizeof registro, formato, archivo.dispositivo, archivo.nodo, archivo.tamano);
    // Padded in front: its own start then never depends on the numbers.
    return std::string(largo_del_registro - std::char_traits<char>::length(registro), ' ') + registro;
}

std::optional<IdentidadArchivo> leer_registro_de_diario(std::string_view ultimos)
{
    if (ultimos.size() != largo_del_registro || ultimos.back() != '\n')
        return std::nullopt;
    IdentidadArchivo identidad;
    const std::string propio(ultimos.substr(ultimos.find('\n')));
    // Read, then written again: only a record exactly as this program writes it passes.
    if (std::sscanf(propio.c_str(), "\ntesmivar-diario 1 %" SCNu64 " %" SCNu64 " %" SCNu64, &identidad.dispositivo,
                    &identidad.nodo, &identidad.tamano) != 3 ||
        registro_de_diario(identidad) != ultimos)
        return std::nullopt;
    return identidad;
}
