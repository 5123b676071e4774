// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/nombre_temporal.h"

#include <atomic>
#include <cstdio>
#include <random>

namespace {

// Companion names are built and recognised from these pieces, but nombre_temporal spells ".tmp" in
// its own format: the two must agree, or es_nombre_temporal would miss files left behind.
constexpr std::string_view prefijo = ".tesmivar-";
constexpr std::string_view sufijos[] = {".tmp", ".tmp.viejo"};
constexpr std::string_view sufijo_de_diario = ".tesmivar-diario";

} // namespace

std::string nombre_temporal()
{
    // Random per thread and counted per process: two processes, or two threads, never meet.
    static std::atomic<unsigned> contador{0};
    thread_local std::mt19937_64 azar{std::random_device{}()};
    char nombre[64];
    // At most 41 characters: 10 of prefix, 16 hex digits, a dash, 10 digits of a 32-bit counter
    // and ".tmp".
    std::snprintf(nombre, sizeof nombre, "%s%016llx-%u.tmp", prefijo.data(), static_cast<unsigned long long>(azar()),
                  contador.fetch_add(1));
    return nombre;
}

std::string nombre_de_diario(std::string_view nombre) { return std::string(nombre).append(sufijo_de_diario); }

std::optional<std::string_view> archivo_del_diario(std::string_view diario)
{
    // The suffix alone is refused, since it would leave an empty file name.
    if (diario.size() <= sufijo_de_diario.size() || !diario.ends_with(sufijo_de_diario))
        return std::nullopt;
    return diario.substr(0, diario.size() - sufijo_de_diario.size());
}

bool es_nombre_temporal(std::string_view nombre)
{
    if (archivo_del_diario(nombre))
        return true;
    if (!nombre.starts_with(prefijo))
        return false;
    // Something must stand between prefix and suffix, so ".tesmivar-.tmp" does not match.
    for (const std::string_view sufijo : sufijos)
        if (nombre.size() > prefijo.size() + sufijo.size() && nombre.ends_with(sufijo))
            return true;
    return false;
}
