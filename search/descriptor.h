// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// POSIX only: opening files and directories by paths of any length. A path longer than the
// system's limit for one call (PATH_MAX) is opened one stretch of directories at a time, so that
// deep trees are searched and rewritten like shallow ones.

#include "sistema_archivos.h"

#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

// As open(2) on `ruta`, with `flags` and `modo`, whatever the path's length. Links on the way are
// followed as open(2) follows them. An empty descriptor, with errno set, on failure.
Descriptor abrir_ruta(const std::string& ruta, int flags, mode_t modo = 0);

// What a file was when stated: the one place that reads an identity out of a `stat`.
IdentidadArchivo identidad_de(const struct stat& estado);

// A name inside an open directory: where the rewrite works, so that the name's length and the
// depth of the tree never matter.
struct Ubicacion {
    Descriptor directorio;
    std::string nombre;
    // The directory's path, to resolve a relative link found there.
    std::string ruta_directorio;
};

// The directory that holds the last component of `ruta`, opened, and that component's name.
std::optional<Ubicacion> ubicar(const std::string& ruta);
