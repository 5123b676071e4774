// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "recorrido.h"

#include "escritura/nombre_temporal.h"
#include "sistema_archivos.h"
#include "sistema_archivos_win32.h"

#include <optional>
#include <system_error>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

struct CerrarBusqueda {
    void operator()(HANDLE h) const noexcept { ::FindClose(h); }
};

// A directory still to be listed: its full path (long form) and its path relative to the root.
struct Pendiente {
    std::wstring ruta;
    std::string relativa;
};

// `carpeta` and a name in it. A drive's root already ends in its separator.
std::wstring unir(const std::wstring& carpeta, std::wstring_view nombre)
{
    return carpeta.ends_with(L'\\') ? carpeta + std::wstring(nombre) : carpeta + L'\\' + std::wstring(nombre);
}

// What one directory holds: the files the walk keeps, its subdirectories, and the files named as
// the rewrite's own, whatever the criteria select.
struct Listado {
    std::vector<ArchivoEncontrado> archivos;
    std::vector<Pendiente> subdirectorios;
    std::vector<ArchivoEncontrado> propios;
};

// Lists `dir` in full into `listado`. 0, or the system's error when it cannot be listed, at the
// start or part-way: the directory is then passed over with its subtree.
DWORD listar(const Pendiente& dir, const Criterios& criterios, Listado& listado)
{
    WIN32_FIND_DATAW entrada;
    const HANDLE h = ::FindFirstFileExW(unir(dir.ruta, L"*").c_str(), FindExInfoBasic, &entrada,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : ::GetLastError();
    const std::unique_ptr<void, CerrarBusqueda> busqueda(h);
    do {
        const std::wstring_view nombre_w = entrada.cFileName;
        if (nombre_w == L"." || nombre_w == L"..")
            continue;
        // The name as the engine keeps it, losslessly; the report shows it through nombre_legible.
        const std::string nombre = ruta_de(nombre_w);
        const std::string relativa = dir.relativa.empty() ? nombre : dir.relativa + '\\' + nombre;
        const EntradaDeListado clase = clase_de_entrada(entrada.dwFileAttributes, entrada.dwReserved0);
        if (clase == EntradaDeListado::entrar && criterios.incluir_subdirs)
            listado.subdirectorios.push_back({unir(dir.ruta, nombre_w), relativa});
        // A junction or a link to a directory is neither entered nor taken as a file.
        if (clase == EntradaDeListado::entrar || clase == EntradaDeListado::saltar)
            continue;
        // Anything else is a file; a link to a file is examined as the file it leads to. Its path
        // stays in the long form, which the system takes as it stands: a name that ends in a dot
        // or a space is that file, not another.
        if (archivo_del_diario(nombre) || es_nombre_temporal(nombre))
            listado.propios.push_back({ruta_de(unir(dir.ruta, nombre_w)), relativa});
        if (nombre_seleccionado(nombre, criterios)) {
            listado.archivos.push_back({ruta_de(unir(dir.ruta, nombre_w)), relativa});
            if (clase == EntradaDeListado::solo_en_la_nube)
                listado.archivos.back().ilegible = Ilegible::solo_en_la_nube;
        }
    } while (::FindNextFileW(h, &entrada));
    return ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : ::GetLastError();
}

// The root of the walk in the long form: throws when it does not exist or is no directory.
std::wstring raiz_de(const Criterios& criterios)
{
    const std::u8string propia = criterios.directorio_raiz.u8string();
    std::wstring larga = ruta_larga(std::string(propia.begin(), propia.end()));
    // "\\?\C:\" keeps its separator; any other folder loses a trailing one.
    while (larga.size() > 7 && larga.ends_with(L'\\'))
        larga.pop_back();
    const DWORD atributos = ::GetFileAttributesW(larga.c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES)
        throw std::filesystem::filesystem_error("no se puede recorrer", criterios.directorio_raiz,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    if ((atributos & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw std::filesystem::filesystem_error("no es un directorio", criterios.directorio_raiz,
                                                std::make_error_code(std::errc::not_a_directory));
    return larga;
}

// Lists `actual` and hands on its files: its subdirectories, in listing order; none when it
// could not be listed, which is told.
std::vector<Pendiente> listar_y_entregar(const Pendiente& actual, const Criterios& criterios,
                                         const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar,
                                         const SeguimientoDelRecorrido& seguimiento)
{
    Listado listado;
    if (const DWORD error = listar(actual, criterios, listado)) {
        // A folder left unsearched is told: the user must not believe the whole tree was.
        if (seguimiento.carpeta_ilegible)
            seguimiento.carpeta_ilegible(actual.relativa.empty() ? std::string(".\\") : actual.relativa + '\\',
                                         ilegible_por_error(error));
        return {};
    }
    if (seguimiento.propio)
        for (const ArchivoEncontrado& propio : listado.propios)
            if (seguimiento.propio(propio.ruta, propio.relativa))
                std::erase(listado.archivos, propio);
    // Handed on only once the directory is listed in full.
    if (!listado.archivos.empty())
        visitar(std::move(listado.archivos));
    return std::move(listado.subdirectorios);
}

} // namespace

// Windows opens each directory by its path, which the long form lets be as long as the system
// allows: nothing is held open between two listings.
struct CarpetaPendiente {
    Pendiente pendiente;
};

void BorrarCarpeta::operator()(CarpetaPendiente* carpeta) const noexcept { delete carpeta; }

Carpeta carpeta_raiz(const Criterios& criterios)
{
    return Carpeta(new CarpetaPendiente{{raiz_de(criterios), std::string()}});
}

std::vector<Carpeta> listar_carpeta(Carpeta carpeta, const Criterios& criterios,
                                    const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar,
                                    const SeguimientoDelRecorrido& seguimiento, const OperacionesDelSistema&)
{
    if (seguimiento.detener != nullptr && seguimiento.detener->load(std::memory_order_relaxed))
        return {};
    std::vector<Carpeta> hijas;
    for (Pendiente& sub : listar_y_entregar(carpeta->pendiente, criterios, visitar, seguimiento))
        hijas.emplace_back(new CarpetaPendiente{std::move(sub)});
    return hijas;
}

void recorrer(const Criterios& criterios, const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar,
             const SeguimientoDelRecorrido& seguimiento, const OperacionesDelSistema&)
{
    // Depth first without recursion: the subdirectories of a directory go on the stack in reverse,
    // so the first is listed next, with its whole subtree before its next sibling.
    std::vector<Pendiente> pila{{raiz_de(criterios), std::string()}};
    while (!pila.empty()) {
        if (seguimiento.detener != nullptr && seguimiento.detener->load(std::memory_order_relaxed))
            return;
        const Pendiente actual = std::move(pila.back());
        pila.pop_back();
        std::vector<Pendiente> subdirectorios = listar_y_entregar(actual, criterios, visitar, seguimiento);
        for (auto sub = subdirectorios.rbegin(); sub != subdirectorios.rend(); ++sub)
            pila.push_back(std::move(*sub));
    }
}
