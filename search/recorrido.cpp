// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "recorrido.h"

#include "escritura/nombre_temporal.h"

#include "sistema_archivos.h"


// Decides from a file's name alone whether a search examines it, and flattens the walk's
// per-directory batches into one list, in walk order.
bool nombre_seleccionado(std::string_view nombre, const Criterios& criterios)
{
    // A specific name overrides the extension filter but not the last test: asking for "a.exe"
    // still selects nothing.
    if (!criterios.archivo_especifico.empty()) {
        if (!mismo_nombre(nombre, criterios.archivo_especifico))
            return false;
    } else if (criterios.extension_filtro != "*.*") {
        // Dropping each '*' leaves a plain ending to compare: "*.txt" becomes ".txt".
        std::string final_buscado;
        for (const char c : criterios.extension_filtro)
            if (c != '*')
                final_buscado.push_back(c);
        if (!nombre_termina_en(nombre, final_buscado))
            return false;
    }
    // The rewrite's own files, a leftover one included, are no user's text.
    return !nombre_termina_en(nombre, ".exe") && !es_nombre_temporal(nombre);
}

std::vector<ArchivoEncontrado> listar_archivos(const Criterios& criterios)
{
    std::vector<ArchivoEncontrado> archivos;
    // No tracking is passed, so a folder that cannot be listed is skipped without a word here.
    recorrer(criterios, [&](std::vector<ArchivoEncontrado>&& de_un_directorio) {
        for (ArchivoEncontrado& a : de_un_directorio)
            archivos.push_back(std::move(a));
    });
    return archivos;
}
