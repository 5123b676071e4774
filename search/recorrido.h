// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The walk over the searched tree. It lists every directory in full before the pass examines
// a single file, so files that a rewrite creates or renames never enter it. Order: a
// directory's own files in the order the file system lists them, then its subdirectories one
// by one, each with its whole subtree (depth first). A link to a directory is neither entered
// nor taken as a file; a link to anything else, a dangling one included, is taken as a file.
// A directory that cannot be opened or listed, or whose listing fails part-way, is passed over
// with its subtree, and told. A tree of any depth is walked, however long its paths, with a few
// directories open at a time. Nothing here opens a file.

#include "criterios.h"
#include "operaciones_del_sistema.h"
#include "resultado.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if !defined(_WIN32)
#include <dirent.h>
#endif

struct ArchivoEncontrado {
    // Full path as the file system spells it (bytes, not necessarily UTF-8).
    std::string ruta;
    // Path relative to the root, platform separators, same bytes as the name on disk.
    std::string relativa;
    // Set when the listing already tells that the file is not to be opened: a file whose content
    // is only in the cloud (Windows), which opening would download.
    std::optional<Ilegible> ilegible = std::nullopt;
    // Set when the file system of the file's folder reads a regular file through the page cache:
    // a read that gives fewer bytes than asked has then reached the file's end, or stopped at an
    // error, which falls at a page's edge. /proc, FUSE and network file systems may give a short
    // read anywhere, and so may any file system the walk does not know. A single file mounted
    // over from another file system is not seen: searched, it may come short.
    bool lectura_corta_es_el_final = false;

    friend bool operator==(const ArchivoEncontrado&, const ArchivoEncontrado&) = default;
};

// True when a file of this name (the name alone) is to be examined: the specific name when one
// is given, else the extension filter, and never a name ending in ".exe". Names compare as the
// system's file systems compare them (`mismo_nombre`): exactly on POSIX, without regard to case
// on Windows.
// Example: with extension "*.htm", "a.html" is not selected; "a.exe" never is, and "A.EXE" is
// only on POSIX.
bool nombre_seleccionado(std::string_view nombre, const Criterios& criterios);

// What a walk tells besides the files, and how it is asked to stop.
struct SeguimientoDelRecorrido {
    // Read before each directory is listed: once true, the walk ends there.
    const std::atomic<bool>* detener = nullptr;
    // Called with the path of a directory relative to the root, ending in the platform's
    // separator ("." and the separator for the root itself), that could not be opened or listed,
    // and why. A link to a
    // directory, or a directory already on the way down (a loop), is skipped on purpose: no error.
    std::function<void(std::string relativa, Ilegible motivo)> carpeta_ilegible;
    // Called for each file of a directory named as one a rewrite makes beside the file it rewrites
    // (escritura/nombre_temporal.h), whatever the criteria select, before that directory's files
    // are handed on: with its full path and its path relative to the root. True when it is the
    // program's own, which is then not handed on; otherwise it is a file like any other.
    std::function<bool(const std::string& ruta, const std::string& relativa)> propio;
};

// Hands `visitar`, directory by directory, every file of the tree under
// `criterios.directorio_raiz` that `nombre_seleccionado` keeps, in walk order; only the root's
// own files unless `criterios.incluir_subdirs`. Directories are listed through `operaciones`.
// Throws std::filesystem::filesystem_error, before any file, when the root does not exist or is
// not a directory (the pass cannot run at all); a root that exists but cannot be listed gives no
// files.
void recorrer(const Criterios& criterios, const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar,
             const SeguimientoDelRecorrido& seguimiento = {},
             const OperacionesDelSistema& operaciones = operaciones_del_sistema());

// The same files, collected.
std::vector<ArchivoEncontrado> listar_archivos(const Criterios& criterios);

// The same walk, one directory at a time, so that several threads can list directories at once:
// each listing gives the directory's subdirectories, in listing order, for any thread to list in
// turn. The walk's order is then where each directory stands among its parent's subdirectories,
// not when it was listed. A directory deep in the tree is walked with its whole subtree at once,
// in walk order, so that neither the number of open directories nor the length of the paths
// kept grows with the depth.
struct CarpetaPendiente;
struct BorrarCarpeta {
    void operator()(CarpetaPendiente* carpeta) const noexcept;
};
using Carpeta = std::unique_ptr<CarpetaPendiente, BorrarCarpeta>;

// The root, still to be listed. Throws as `recorrer` does when it does not exist or is no
// directory.
Carpeta carpeta_raiz(const Criterios& criterios);

// Lists `carpeta`, as `recorrer` does one directory (`visitar` gets its files, perhaps in several
// calls when it walks a subtree at once), and gives the subdirectories still to be listed.
std::vector<Carpeta> listar_carpeta(Carpeta carpeta, const Criterios& criterios,
                                    const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar,
                                    const SeguimientoDelRecorrido& seguimiento,
                                    const OperacionesDelSistema& operaciones = operaciones_del_sistema());

#if !defined(_WIN32)
// A directory being listed: its descriptor, and the entries read from it in one call that are not
// handed out yet (OperacionesDelSistema::leer_entrada_de_directorio).
struct DirectorioEnLectura {
    int descriptor = -1;
    char* memoria = nullptr;
    std::size_t capacidad = 0;
    std::size_t siguiente = 0;
    std::size_t leidos = 0;
};
#endif
