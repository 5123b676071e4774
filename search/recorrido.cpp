#include "recorrido.h"

#include "descriptor.h"
#include "lectura_utf8.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CerrarDirectorio {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};
using DirectorioAbierto = std::unique_ptr<DIR, CerrarDirectorio>;

// Opens `ruta` for listing. Below the root, a link put in a directory's place since its parent
// was listed is not followed.
DirectorioAbierto abrir_directorio(const std::string& ruta, bool es_raiz)
{
    const int descriptor =
        abrir_ruta(ruta.empty() ? "/" : ruta, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (es_raiz ? 0 : O_NOFOLLOW)).soltar();
    if (descriptor < 0)
        return nullptr;
    DIR* d = ::fdopendir(descriptor);
    if (d == nullptr)
        ::close(descriptor);
    return DirectorioAbierto(d);
}

enum class Clase { archivo, subdirectorio, ninguna };

Clase clase_de_enlace(int directorio, const char* nombre)
{
    struct stat destino;
    // A dangling link stays a file, which then fails to open like any unreadable file.
    if (::fstatat(directorio, nombre, &destino, 0) != 0)
        return Clase::archivo;
    return S_ISREG(destino.st_mode) ? Clase::archivo : Clase::ninguna;
}

Clase clasificar(int directorio, const dirent& entrada)
{
    switch (entrada.d_type) {
    case DT_DIR:
        return Clase::subdirectorio;
    case DT_REG:
        return Clase::archivo;
    case DT_LNK:
        return clase_de_enlace(directorio, entrada.d_name);
    case DT_UNKNOWN: {
        struct stat propio;
        if (::fstatat(directorio, entrada.d_name, &propio, AT_SYMLINK_NOFOLLOW) != 0)
            return Clase::ninguna;
        if (S_ISDIR(propio.st_mode))
            return Clase::subdirectorio;
        if (S_ISLNK(propio.st_mode))
            return clase_de_enlace(directorio, entrada.d_name);
        return S_ISREG(propio.st_mode) ? Clase::archivo : Clase::ninguna;
    }
    default:
        // Pipes, sockets and devices hold no text to search, and opening some of them has
        // effects of its own (a FIFO may wait for a writer), so they are never opened.
        return Clase::ninguna;
    }
}

void listar(const std::string& ruta, const std::string& relativa, bool es_raiz, const Criterios& criterios,
            const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar)
{
    std::vector<ArchivoEncontrado> archivos;
    std::vector<std::string> subdirectorios;
    {
        const DirectorioAbierto d = abrir_directorio(ruta, es_raiz);
        if (!d)
            return;
        const int descriptor = ::dirfd(d.get());
        while (const dirent* entrada = ::readdir(d.get())) {
            const std::string_view nombre = entrada->d_name;
            if (nombre == "." || nombre == "..")
                continue;
            switch (clasificar(descriptor, *entrada)) {
            case Clase::archivo:
                if (nombre_seleccionado(nombre, criterios))
                    archivos.push_back({ruta + '/' + std::string(nombre),
                                        es_raiz ? std::string(nombre) : relativa + '/' + std::string(nombre)});
                break;
            case Clase::subdirectorio:
                if (criterios.incluir_subdirs)
                    subdirectorios.emplace_back(nombre);
                break;
            case Clase::ninguna:
                break;
            }
        }
    }
    // Handed on only once the directory is listed in full: whatever is done to them then cannot
    // change what the listing holds.
    if (!archivos.empty())
        visitar(std::move(archivos));
    for (const std::string& sub : subdirectorios)
        listar(ruta + '/' + sub, es_raiz ? sub : relativa + '/' + sub, false, criterios, visitar);
}

} // namespace

bool nombre_seleccionado(std::string_view nombre, const Criterios& criterios)
{
    if (!criterios.archivo_especifico.empty()) {
        if (nombre != criterios.archivo_especifico)
            return false;
    } else if (criterios.extension_filtro != "*.*") {
        std::string final_buscado;
        for (const char c : criterios.extension_filtro)
            if (c != '*')
                final_buscado.push_back(c);
        if (!nombre.ends_with(final_buscado))
            return false;
    }
    return !nombre.ends_with(".exe");
}

void recorrer(const Criterios& criterios, const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar)
{
    std::string raiz = criterios.directorio_raiz.string();
    struct stat estado;
    if (::stat(raiz.c_str(), &estado) != 0)
        throw std::filesystem::filesystem_error("no se puede recorrer", criterios.directorio_raiz,
                                                std::error_code(errno, std::generic_category()));
    if (!S_ISDIR(estado.st_mode))
        throw std::filesystem::filesystem_error("no es un directorio", criterios.directorio_raiz,
                                                std::make_error_code(std::errc::not_a_directory));
    while (raiz.size() > 1 && raiz.back() == '/')
        raiz.pop_back();
    listar(raiz == "/" ? std::string() : raiz, std::string(), true, criterios, visitar);
}

std::vector<ArchivoEncontrado> listar_archivos(const Criterios& criterios)
{
    std::vector<ArchivoEncontrado> archivos;
    recorrer(criterios, [&](std::vector<ArchivoEncontrado>&& de_un_directorio) {
        for (ArchivoEncontrado& a : de_un_directorio)
            archivos.push_back(std::move(a));
    });
    return archivos;
}

std::string nombre_legible(std::string_view relativa)
{
    if (es_utf8_valido(relativa))
        return std::string(relativa);
    std::string legible;
    std::size_t i = 0;
    while (i < relativa.size()) {
        const std::size_t largo = longitud_secuencia_utf8(relativa.substr(i));
        if (largo > 0) {
            legible.append(relativa.substr(i, largo));
            i += largo;
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(relativa[i]));
        legible.append(escape);
        ++i;
    }
    return legible;
}
