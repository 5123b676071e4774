// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A fresh directory under the system's temporary directory, removed with all it holds when the
// fixture goes. Files are created from literal bytes, so each test shows what is on disk.

#include "criterios.h"

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <random>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class DirectorioTemporal {
public:
#if defined(_WIN32)
    DirectorioTemporal()
    {
        std::mt19937_64 azar{std::random_device{}()};
        raiz = std::filesystem::temp_directory_path() / ("tesmivar-prueba-" + std::to_string(azar()));
        std::filesystem::create_directory(raiz);
    }
    ~DirectorioTemporal()
    {
        // Tests set the read-only attribute, which would stop the removal, and make paths longer
        // than 260 characters, which only the long form reaches.
        const std::filesystem::path larga = L"\\\\?\\" + std::filesystem::path(raiz).make_preferred().wstring();
        std::error_code e;
        for (std::filesystem::recursive_directory_iterator i(larga, e), fin; !e && i != fin; i.increment(e))
            std::filesystem::permissions(i->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, e);
        std::filesystem::remove_all(larga, e);
    }
#else
    DirectorioTemporal()
    {
        std::string plantilla = (std::filesystem::temp_directory_path() / "tesmivar-prueba-XXXXXX").string();
        if (::mkdtemp(plantilla.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        raiz = plantilla;
    }
    DirectorioTemporal(const DirectorioTemporal&) = delete;
    DirectorioTemporal& operator=(const DirectorioTemporal&) = delete;
    ~DirectorioTemporal()
    {
        // Tests take permissions away; they are given back on the way down.
        ::chmod(raiz.c_str(), 0700);
        borrar_arbol(raiz);
    }
#endif

    const std::filesystem::path& ruta() const { return raiz; }
    std::filesystem::path operator/(const std::string& relativa) const { return raiz / relativa; }

    void crear(const std::string& relativa, std::string_view bytes) const
    {
        const auto destino = raiz / relativa;
        std::filesystem::create_directories(destino.parent_path());
        std::ofstream salida(destino, std::ios::binary | std::ios::trunc);
        salida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string leer(const std::string& relativa) const
    {
        std::ifstream entrada(raiz / relativa, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
    }

    // Names in the directory `relativa`, to check that nothing was left behind.
    std::vector<std::string> nombres(const std::string& relativa = ".") const
    {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(raiz / relativa))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }

    Criterios criterios(std::string texto) const
    {
        Criterios c;
        c.texto_buscar = std::move(texto);
        c.directorio_raiz = raiz;
        return c;
    }

private:
#if !defined(_WIN32)
    // Non-directories of the open directory `directorio` unlinked; the name of a subdirectory
    // left, if any.
    static std::optional<std::string> vaciar(int directorio)
    {
        const int copia = ::fcntl(directorio, F_DUPFD_CLOEXEC, 0);
        DIR* d = copia >= 0 ? ::fdopendir(copia) : nullptr;
        if (d == nullptr) {
            if (copia >= 0)
                ::close(copia);
            return std::nullopt;
        }
        std::optional<std::string> subdirectorio;
        while (const dirent* entrada = ::readdir(d)) {
            const std::string_view nombre = entrada->d_name;
            if (nombre == "." || nombre == "..")
                continue;
            struct stat estado;
            const bool es_directorio = entrada->d_type == DT_UNKNOWN
                                           ? ::fstatat(directorio, entrada->d_name, &estado, AT_SYMLINK_NOFOLLOW) == 0 &&
                                                 S_ISDIR(estado.st_mode)
                                           : entrada->d_type == DT_DIR;
            if (!es_directorio)
                ::unlinkat(directorio, entrada->d_name, 0);
            else if (!subdirectorio)
                subdirectorio = std::string(nombre);
        }
        ::closedir(d);
        return subdirectorio;
    }

    // Removes `raiz` with all it holds one directory at a time, going down by name and back up
    // through "..", so that trees deeper than PATH_MAX or than the descriptor limit go too:
    // std::filesystem::remove_all keeps every level open and stops at the limit. Whatever
    // cannot be removed is left, and the removal stops there.
    static void borrar_arbol(const std::filesystem::path& raiz)
    {
        int actual = ::open(raiz.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::vector<std::string> bajada;
        while (actual >= 0) {
            if (const std::optional<std::string> sub = vaciar(actual)) {
                ::fchmodat(actual, sub->c_str(), 0700, 0);
                const int hijo = ::openat(actual, sub->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                ::close(actual);
                actual = hijo;
                bajada.push_back(*sub);
                continue;
            }
            if (bajada.empty())
                break;
            const int padre = ::openat(actual, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(actual);
            actual = padre;
            if (actual >= 0 && ::unlinkat(actual, bajada.back().c_str(), AT_REMOVEDIR) != 0) {
                ::close(actual);
                actual = -1;
            }
            bajada.pop_back();
        }
        if (actual >= 0)
            ::close(actual);
        ::rmdir(raiz.c_str());
    }

#endif

    std::filesystem::path raiz;
};
