// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the pass's tests share: a pass's entries looked up by file.

#include "resultado.h"

#include <map>
#include <string>
#include <vector>

namespace {

inline std::map<std::string, Lineas> por_archivo(const std::vector<Resultado>& resultados)
{
    std::map<std::string, Lineas> m;
    for (const auto& r : resultados)
        m[r.archivo] = r.lineas;
    return m;
}

inline std::map<std::string, Desenlace> por_archivo_y_desenlace(const std::vector<Resultado>& resultados)
{
    std::map<std::string, Desenlace> m;
    for (const auto& r : resultados)
        m[r.archivo] = r.desenlace;
    return m;
}

} // namespace
