// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "recorrido.h"

#include "descriptor.h"
#include "escritura/nombre_temporal.h"
#include "texto/codificacion.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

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

// What one directory holds, by name: the files the walk keeps, and the subdirectories to enter.
struct Listado {
    std::vector<std::string> archivos;
    std::vector<std::string> subdirectorios;
    std::vector<std::string> propios;
};

// Lists the directory open as `directorio` in full, from where it stands; nothing when it cannot
// be listed, at the start or part-way.
std::optional<Listado> listar(int directorio, const Criterios& criterios, const OperacionesDelSistema& operaciones)
{
    // Entries are read straight from the system into this, some hundreds at a time: no buffer to
    // allocate per directory, and no calls to check the descriptor, as opendir(3) makes.
    alignas(dirent) char memoria[32 * 1024];
    DirectorioEnLectura d{directorio, memoria, sizeof memoria};
    Listado listado;
    for (;;) {
        errno = 0;
        const dirent* entrada = operaciones.leer_entrada_de_directorio(d);
        if (entrada == nullptr) {
            // The end of a listing and a read error differ only by errno. A listing cut short is
            // not what the directory holds: the directory is passed over, as one that cannot be
            // listed at all.
            if (errno != 0)
                return std::nullopt;
            return listado;
        }
        const std::string_view nombre = entrada->d_name;
        if (nombre == "." || nombre == "..")
            continue;
        switch (clasificar(directorio, *entrada)) {
        case Clase::archivo:
            if (archivo_del_diario(nombre) || es_nombre_temporal(nombre))
                listado.propios.emplace_back(nombre);
            if (nombre_seleccionado(nombre, criterios))
                listado.archivos.emplace_back(nombre);
            break;
        case Clase::subdirectorio:
            if (criterios.incluir_subdirs)
                listado.subdirectorios.emplace_back(nombre);
            break;
        case Clase::ninguna:
            break;
        }
    }
}

// Which directory a descriptor leads to.
struct IdentidadDirectorio {
    dev_t dispositivo = 0;
    ino_t nodo = 0;

    friend bool operator==(const IdentidadDirectorio&, const IdentidadDirectorio&) = default;
};

// `ArchivoEncontrado::lectura_corta_es_el_final` for the files of the directory open as
// `directorio`: the disks' file systems that read through the page cache, and tmpfs.
bool lectura_corta_es_el_final(int directorio)
{
    struct statfs sistema;
    if (::fstatfs(directorio, &sistema) != 0)
        return false;
    // A 32-bit system holds the magic number in an int.
    switch (static_cast<std::uint32_t>(sistema.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

std::optional<IdentidadDirectorio> identidad_de(int directorio)
{
    struct stat estado;
    if (::fstat(directorio, &estado) != 0)
        return std::nullopt;
    return IdentidadDirectorio{estado.st_dev, estado.st_ino};
}

// `descriptor` when it leads to `esperada`, else nothing.
Descriptor si_es(Descriptor descriptor, const std::optional<IdentidadDirectorio>& esperada)
{
    if (!descriptor || !esperada || identidad_de(descriptor.get()) != *esperada)
        return Descriptor();
    return descriptor;
}

// Where the walk started, shared by every directory still to be listed: the root as given, and
// what a file's full path starts with ("" for "/").
struct RaizDelRecorrido {
    std::string raiz;
    std::string prefijo;
};

// The directories on the way down from the root to one still to be listed, to tell a loop.
struct Linaje {
    IdentidadDirectorio identidad;
    std::shared_ptr<const Linaje> padre;
    std::size_t profundidad = 0;
    bool lectura_corta_es_el_final = false;
};

// A directory of the walk whose subdirectories are still being entered.
struct Nivel {
    // Empty once closed to keep the number of open directories bounded; `identidad` then says
    // which directory to find again.
    Descriptor directorio;
    IdentidadDirectorio identidad;
    // Length of the directory's path relative to the root, as a prefix of the walk's current one.
    std::size_t largo_relativa = 0;
    std::vector<std::string> subdirectorios;
    std::size_t siguiente = 0;
    bool lectura_corta_es_el_final = false;
};

// The deepest directories of the walk stay open, so that a shallow tree is walked without
// climbing back through "..": few enough that the pass's own files always find a descriptor.
constexpr std::size_t niveles_abiertos = 16;

constexpr int como_directorio = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The walk goes down one name at a time from the open parent, so that neither the depth of the
// tree nor the length of its paths costs more than one step per directory. Past
// `niveles_abiertos` levels, the shallowest open directory is closed, and found again from its
// child through "..", on the way back.
class Recorrido {
public:
    Recorrido(const Criterios& criterios, const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar,
              const SeguimientoDelRecorrido& seguimiento, const OperacionesDelSistema& operaciones)
        : criterios(criterios), visitar(visitar), seguimiento(seguimiento), operaciones(operaciones)
    {
    }

    void recorrer();
    // The walk of the subtree of the directory open as `abierto`, at `relativa_`, below the
    // directories of `ancestros_`.
    void recorrer_desde(const RaizDelRecorrido& desde, Descriptor abierto, std::string relativa_,
                        std::shared_ptr<const Linaje> ancestros_);
    // Lists only the directory open as `abierto`, at `relativa_`: its level when it has
    // subdirectories, to be entered by whoever takes them.
    std::optional<Nivel> listar_uno(const RaizDelRecorrido& desde, Descriptor abierto, std::string relativa_,
                                    std::shared_ptr<const Linaje> ancestros_);

private:
    void empezar(const RaizDelRecorrido& desde, std::string relativa_, std::shared_ptr<const Linaje> ancestros_);
    void continuar();
    void entrar(Descriptor abierto);
    // Tells the directory at `relativa` as one that could not be opened or listed.
    void avisar(Ilegible motivo) const;
    bool lectura_corta_en(int directorio, const IdentidadDirectorio& identidad) const;
    bool detenido() const { return seguimiento.detener != nullptr && seguimiento.detener->load(std::memory_order_relaxed); }
    void entregar_archivos(std::vector<std::string>&& nombres, bool lectura_corta_es_el_final);
    bool subir();
    void bajar(Nivel& nivel);

    const Criterios& criterios;
    const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar;
    const SeguimientoDelRecorrido& seguimiento;
    const OperacionesDelSistema& operaciones;
    std::string raiz;
    // What a file's full path starts with: the root as given, "" for "/".
    std::string prefijo;
    std::string relativa;
    std::vector<Nivel> pila;
    // Levels from here to the top of the stack are open, or failed to open again.
    std::size_t primero_abierto = 0;
    // The directories above the first of the stack, when the walk started below the root.
    std::shared_ptr<const Linaje> ancestros;
};

// Hands on the files of one directory, at `relativa`. Only once the directory is listed in full:
// whatever is done to them then cannot change what the listing holds.
void Recorrido::entregar_archivos(std::vector<std::string>&& nombres, bool lectura_corta_es_el_final)
{
    std::vector<ArchivoEncontrado> archivos;
    archivos.reserve(nombres.size());
    const std::string ruta_directorio = relativa.empty() ? prefijo : prefijo + '/' + relativa;
    for (const std::string& nombre : nombres)
        archivos.push_back({ruta_directorio + '/' + nombre, relativa.empty() ? nombre : relativa + '/' + nombre,
                            std::nullopt, lectura_corta_es_el_final});
    visitar(std::move(archivos));
}

// As the parent reads, for a directory on the parent's file system: the system is asked only
// where the walk enters another.
bool Recorrido::lectura_corta_en(int directorio, const IdentidadDirectorio& identidad) const
{
    if (!pila.empty() && pila.back().identidad.dispositivo == identidad.dispositivo)
        return pila.back().lectura_corta_es_el_final;
    if (pila.empty() && ancestros && ancestros->identidad.dispositivo == identidad.dispositivo)
        return ancestros->lectura_corta_es_el_final;
    return lectura_corta_es_el_final(directorio);
}

void Recorrido::avisar(Ilegible motivo) const
{
    if (seguimiento.carpeta_ilegible)
        seguimiento.carpeta_ilegible(relativa.empty() ? std::string("./") : relativa + '/', motivo);
}

// Hands on the files of the directory open as `abierto`, at `relativa`, and stacks it when it
// has subdirectories. A directory that is already on the way down from the root (a bind mount of
// a folder inside its own subtree) is not entered again: the walk would never end.
void Recorrido::entrar(Descriptor abierto)
{
    if (!abierto) {
        // A link put in a directory's place since its parent was listed is not followed, on
        // purpose; any other failure leaves a folder unsearched, which the user must know.
        if (errno != ELOOP)
            avisar(ilegible_por_error(static_cast<unsigned long>(errno)));
        return;
    }
    Descriptor d = std::move(abierto);
    const std::optional<IdentidadDirectorio> identidad = identidad_de(d.get());
    if (!identidad) {
        avisar(ilegible_por_error(static_cast<unsigned long>(errno)));
        return;
    }
    for (const Nivel& n : pila)
        if (n.identidad == identidad)
            return;
    for (const Linaje* a = ancestros.get(); a != nullptr; a = a->padre.get())
        if (a->identidad == identidad)
            return;
    std::optional<Listado> listado = listar(d.get(), criterios, operaciones);
    if (!listado) {
        avisar(Ilegible::error_al_leer);
        return;
    }
    if (seguimiento.propio) {
        const std::string ruta_directorio = relativa.empty() ? prefijo : prefijo + '/' + relativa;
        for (const std::string& propio : listado->propios)
            if (seguimiento.propio(ruta_directorio + '/' + propio, relativa.empty() ? propio : relativa + '/' + propio))
                std::erase(listado->archivos, propio);
    }
    const bool lectura_corta = lectura_corta_en(d.get(), *identidad);
    if (!listado->archivos.empty())
        entregar_archivos(std::move(listado->archivos), lectura_corta);
    if (listado->subdirectorios.empty())
        return;
    if (pila.size() - primero_abierto == niveles_abiertos)
        pila[primero_abierto++].directorio = Descriptor();
    pila.push_back({std::move(d), *identidad, relativa.size(), std::move(listado->subdirectorios), 0, lectura_corta});
}

// Leaves the directory on top of the stack, whose subdirectories are all done, and opens its
// parent again through ".." when it was closed. False when the walk is over.
bool Recorrido::subir()
{
    const Descriptor hijo = std::move(pila.back().directorio);
    pila.pop_back();
    if (pila.empty())
        return false;
    if (primero_abierto == pila.size()) {
        --primero_abierto;
        // A directory moved away meanwhile has another "..": that is not the way back.
        if (hijo)
            pila.back().directorio =
                si_es(Descriptor(::openat(hijo.get(), "..", como_directorio)), pila.back().identidad);
    }
    return true;
}

// Enters the next subdirectory of `nivel`, at the top of the stack; the stack may grow, so
// `nivel` is not to be used after.
void Recorrido::bajar(Nivel& nivel)
{
    if (!nivel.directorio) {
        // Found again by path only if it is still the directory that was listed; otherwise its
        // remaining subdirectories are passed over.
        nivel.directorio =
            si_es(abrir_ruta(relativa.empty() ? raiz : prefijo + '/' + relativa, como_directorio), nivel.identidad);
        if (!nivel.directorio) {
            avisar(Ilegible::desaparecido);
            nivel.siguiente = nivel.subdirectorios.size();
            return;
        }
    }
    const std::string& nombre = nivel.subdirectorios[nivel.siguiente++];
    Descriptor hijo(::openat(nivel.directorio.get(), nombre.c_str(), como_directorio | O_NOFOLLOW));
    const int error = errno;
    if (!relativa.empty())
        relativa += '/';
    relativa += nombre;
    errno = error;
    entrar(std::move(hijo));
}

// The root of the walk: throws when it does not exist or is no directory.
RaizDelRecorrido raiz_de(const Criterios& criterios)
{
    RaizDelRecorrido r{criterios.directorio_raiz.string(), {}};
    struct stat estado;
    if (::stat(r.raiz.c_str(), &estado) != 0)
        throw std::filesystem::filesystem_error("no se puede recorrer", criterios.directorio_raiz,
                                                std::error_code(errno, std::generic_category()));
    if (!S_ISDIR(estado.st_mode))
        throw std::filesystem::filesystem_error("no es un directorio", criterios.directorio_raiz,
                                                std::make_error_code(std::errc::not_a_directory));
    while (r.raiz.size() > 1 && r.raiz.back() == '/')
        r.raiz.pop_back();
    r.prefijo = r.raiz == "/" ? std::string() : r.raiz;
    return r;
}

void Recorrido::recorrer()
{
    const RaizDelRecorrido desde = raiz_de(criterios);
    // The root may itself be a link; below it, a link put in a directory's place since its parent
    // was listed is not followed.
    recorrer_desde(desde, abrir_ruta(desde.raiz, como_directorio), {}, nullptr);
}

void Recorrido::empezar(const RaizDelRecorrido& desde, std::string relativa_, std::shared_ptr<const Linaje> ancestros_)
{
    raiz = desde.raiz;
    prefijo = desde.prefijo;
    relativa = std::move(relativa_);
    ancestros = std::move(ancestros_);
}

void Recorrido::recorrer_desde(const RaizDelRecorrido& desde, Descriptor abierto, std::string relativa_,
                               std::shared_ptr<const Linaje> ancestros_)
{
    empezar(desde, std::move(relativa_), std::move(ancestros_));
    entrar(std::move(abierto));
    continuar();
}

std::optional<Nivel> Recorrido::listar_uno(const RaizDelRecorrido& desde, Descriptor abierto, std::string relativa_,
                                           std::shared_ptr<const Linaje> ancestros_)
{
    empezar(desde, std::move(relativa_), std::move(ancestros_));
    entrar(std::move(abierto));
    if (pila.empty())
        return std::nullopt;
    return std::move(pila.back());
}

void Recorrido::continuar()
{
    while (!pila.empty() && !detenido()) {
        Nivel& nivel = pila.back();
        relativa.resize(nivel.largo_relativa);
        if (nivel.siguiente < nivel.subdirectorios.size())
            bajar(nivel);
        else if (!subir())
            break;
    }
}

// Directories held open for their subdirectories to be opened from them, across every walk:
// few enough that the pass's own files always find a descriptor.
std::atomic<std::size_t> carpetas_abiertas{0};

// A directory listed, held open while a subdirectory of it waits to be opened.
struct Abierta {
    explicit Abierta(Descriptor d) : directorio(std::move(d)) { ++carpetas_abiertas; }
    Abierta(const Abierta&) = delete;
    Abierta& operator=(const Abierta&) = delete;
    ~Abierta() { --carpetas_abiertas; }

    Descriptor directorio;
};

// Deeper than this, a directory is walked with its whole subtree at once, by the walk that keeps
// a few levels open and its path as one string.
constexpr std::size_t profundidad_en_paralelo = 48;

} // namespace

struct CarpetaPendiente {
    std::shared_ptr<const RaizDelRecorrido> raiz;
    // The parent, open; none for the root.
    std::shared_ptr<const Abierta> padre;
    std::string nombre;
    std::string relativa;
    // The parent's and its ancestors'.
    std::shared_ptr<const Linaje> linaje;
};

void BorrarCarpeta::operator()(CarpetaPendiente* carpeta) const noexcept { delete carpeta; }

Carpeta carpeta_raiz(const Criterios& criterios)
{
    return Carpeta(new CarpetaPendiente{std::make_shared<const RaizDelRecorrido>(raiz_de(criterios)), nullptr, {}, {}, nullptr});
}

std::vector<Carpeta> listar_carpeta(Carpeta carpeta, const Criterios& criterios,
                                    const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar,
                                    const SeguimientoDelRecorrido& seguimiento, const OperacionesDelSistema& operaciones)
{
    if (seguimiento.detener != nullptr && seguimiento.detener->load(std::memory_order_relaxed))
        return {};
    CarpetaPendiente& c = *carpeta;
    Descriptor abierto = c.padre ? Descriptor(::openat(c.padre->directorio.get(), c.nombre.c_str(),
                                                       como_directorio | O_NOFOLLOW))
                                 : abrir_ruta(c.raiz->raiz, como_directorio);
    const int error = errno;
    c.padre.reset();
    const std::size_t profundidad = c.linaje ? c.linaje->profundidad + 1 : 0;
    static const std::size_t permitidas = std::max<std::size_t>(64, archivos_abiertos_permitidos() / 8);
    Recorrido recorrido(criterios, visitar, seguimiento, operaciones);
    errno = error;
    if (abierto && (profundidad >= profundidad_en_paralelo || carpetas_abiertas.load() >= permitidas)) {
        recorrido.recorrer_desde(*c.raiz, std::move(abierto), std::move(c.relativa), std::move(c.linaje));
        return {};
    }
    std::optional<Nivel> nivel = recorrido.listar_uno(*c.raiz, std::move(abierto), c.relativa, c.linaje);
    if (!nivel)
        return {};
    const auto padre = std::make_shared<const Abierta>(std::move(nivel->directorio));
    const auto linaje = std::make_shared<const Linaje>(
        Linaje{nivel->identidad, std::move(c.linaje), profundidad, nivel->lectura_corta_es_el_final});
    std::vector<Carpeta> hijas;
    hijas.reserve(nivel->subdirectorios.size());
    for (std::string& nombre : nivel->subdirectorios) {
        std::string relativa = c.relativa.empty() ? nombre : c.relativa + '/' + nombre;
        hijas.emplace_back(new CarpetaPendiente{c.raiz, padre, std::move(nombre), std::move(relativa), linaje});
    }
    return hijas;
}

void recorrer(const Criterios& criterios, const std::function<void(std::vector<ArchivoEncontrado>&&)>& visitar,
             const SeguimientoDelRecorrido& seguimiento, const OperacionesDelSistema& operaciones)
{
    Recorrido(criterios, visitar, seguimiento, operaciones).recorrer();
}
