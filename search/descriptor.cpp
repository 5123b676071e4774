// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "descriptor.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>

// Long paths are walked with openat, each stretch of directories opened from the one before, and
// only the last piece gets the caller's flags and mode. ubicar opens a name's parent directory
// through the same walk.
Descriptor abrir_ruta(const std::string& ruta, int flags, mode_t modo)
{
    // PATH_MAX counts the terminating null, so a path of exactly that size already needs the walk.
    if (ruta.size() < PATH_MAX)
        return Descriptor(::open(ruta.c_str(), flags, modo));
    const bool absoluta = ruta.front() == '/';
    Descriptor actual(::open(absoluta ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::size_t i = absoluta ? 1 : 0;
    while (actual && ruta.size() - i >= PATH_MAX) {
        // Room is left for the null: with PATH_MAX 4096 a stretch has at most 4094 bytes, which
        // leaves at least one for the final open.
        const std::size_t corte = ruta.rfind('/', i + PATH_MAX - 2);
        if (corte == std::string::npos || corte <= i) {
            errno = ENAMETOOLONG;
            return Descriptor();
        }
        const std::string tramo = ruta.substr(i, corte - i);
        actual = Descriptor(::openat(actual.get(), tramo.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        i = corte + 1;
    }
    if (!actual)
        return Descriptor();
    return Descriptor(::openat(actual.get(), ruta.c_str() + i, flags, modo));
}

std::optional<Ubicacion> ubicar(const std::string& ruta)
{
    std::string sin_barra = ruta;
    // "/a/b//" ends as "/a" and "b"; "/" keeps its slash, yields an empty name and is refused
    // below.
    while (sin_barra.size() > 1 && sin_barra.back() == '/')
        sin_barra.pop_back();
    const std::size_t barra = sin_barra.rfind('/');
    Ubicacion u;
    if (barra == std::string::npos) {
        u.ruta_directorio = ".";
        u.nombre = sin_barra;
    } else {
        u.ruta_directorio = barra == 0 ? "/" : sin_barra.substr(0, barra);
        u.nombre = sin_barra.substr(barra + 1);
    }
    if (u.nombre.empty() || u.nombre == "." || u.nombre == "..")
        return std::nullopt;
    u.directorio = abrir_ruta(u.ruta_directorio, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!u.directorio)
        return std::nullopt;
    return u;
}
