// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/nombre_temporal.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstdio>
#include <random>

namespace {

// Builds and recognises the names of the files a rewrite keeps beside the one it writes. Makers
// and recognisers share these constants, so both must change together: a cleanup pass acts on a
// file only when its name parses back here. Parsing looks at the name alone; callers examine the
// file itself.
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
    std::snprintf(nombre, sizeof nombre, "%s%016llx-%u.tmp", prefijo.data(), static_cast<unsigned long long>(azar()),
                  contador.fetch_add(1));
    return nombre;
}

// An `intento` of 0 adds no number and 1 adds "-2"; past 8 the number has two digits, which
// archivo_del_diario does not read back.
std::string nombre_de_diario(std::string_view nombre, unsigned intento)
{
    std::string diario = std::string(nombre).append(sufijo_de_diario);
    if (intento > 0)
        diario.append("-").append(std::to_string(intento + 1));
    return diario;
}

std::string nombre_apartado(std::string_view nombre) { return std::string(nombre).append(".tesmivar-otro"); }

// From "a.txt.tesmivar-diario-2" it drops "-2", then the suffix, leaving "a.txt". The result
// points into the caller's characters, which must outlive it.
std::optional<std::string_view> archivo_del_diario(std::string_view diario)
{
    if (diario.size() > 2 && diario[diario.size() - 2] == '-' && diario.back() >= '2' && diario.back() <= '9')
        diario.remove_suffix(2);
    if (diario.size() <= sufijo_de_diario.size() || !diario.ends_with(sufijo_de_diario))
        return std::nullopt;
    return diario.substr(0, diario.size() - sufijo_de_diario.size());
}

bool es_nombre_temporal(std::string_view nombre)
{
    if (!nombre.starts_with(prefijo))
        return false;
    nombre.remove_prefix(prefijo.size());
    const auto hexadecimal = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    // The length goes first, keeping the 16 digits and the dash in bounds.
    if (nombre.size() < 17 || !std::all_of(nombre.begin(), nombre.begin() + 16, hexadecimal) || nombre[16] != '-')
        return false;
    nombre.remove_prefix(17);
    const std::size_t cifras = nombre.find_first_not_of("0123456789");
    // Fails without a counter, or with nothing after it.
    if (cifras == 0 || cifras == std::string_view::npos)
        return false;
    nombre.remove_prefix(cifras);
    return std::find(std::begin(sufijos), std::end(sufijos), nombre) != std::end(sufijos);
}
