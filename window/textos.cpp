// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "textos.h"

#include <initializer_list>

namespace textos {

namespace {

std::string unir(std::initializer_list<std::string_view> partes)
{
    std::string t;
    for (const std::string_view parte : partes)
        t += parte;
    return t;
}

} // namespace

std::string no_se_pudo_buscar(std::string_view motivo) { return unir({"No se pudo buscar: ", motivo}); }

std::string no_se_pudo_completar(std::string_view motivo)
{
    return unir({"No se pudo completar la búsqueda: ", motivo});
}

std::string archivos(std::uint64_t cuantos, std::string_view escrito)
{
    return unir({escrito, cuantos == 1 ? " archivo" : " archivos"});
}

std::string progreso_buscando(std::string_view archivos_examinados, std::string_view con_texto)
{
    return unir({"Buscando… ", archivos_examinados, " examinados, ", con_texto, " con el texto"});
}

std::string progreso_reemplazando(std::string_view hechos, std::string_view archivos_por_reescribir)
{
    return unir({"Reemplazando… ", hechos, " de ", archivos_por_reescribir});
}

std::string progreso_terminando(std::string_view hechos, std::string_view por_reescribir)
{
    return unir({"Terminando de reemplazar… ", hechos, " de ", por_reescribir});
}

std::string titulo_reporte(std::string_view modo) { return unir({nombre_reporte, " [Modo: ", modo, "]:"}); }

std::string numero_de_entrada(std::size_t n) { return std::to_string(n) + ". "; }

std::string no_se_pudieron_leer(std::uint64_t cuantos, std::string_view escrito)
{
    return unir({cuantos == 1 ? "No se pudo leer " : "No se pudieron leer ", archivos(cuantos, escrito), ":"});
}

std::string archivo_ilegible(std::string_view archivo, std::string_view motivo)
{
    return unir({archivo, ": ", motivo});
}

} // namespace textos
