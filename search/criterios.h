// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The criteria of one pass, read from the window when "BUSCAR" is pressed. Texts are UTF-8.
// The pass takes them as they stand: trimming the file name and emptying the replacement
// text when replacing is off are the caller's job.

#include <filesystem>
#include <string>

struct Criterios {
    std::string texto_buscar;
    bool reemplazar = false;
    std::string texto_reemplazo;
    bool case_sensitive = false;
    std::string archivo_especifico;
    std::string extension_filtro = "*.*";
    bool incluir_subdirs = false;
    std::filesystem::path directorio_raiz;
};
