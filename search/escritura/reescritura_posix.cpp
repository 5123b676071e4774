// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// POSIX only: preparing a rewrite (the file at the end of its links, checked, its new content
// written into a new file beside it with its mode, owner and attributes) and putting the new file
// in the old one's place by a swap, or a rename where the file system cannot swap.

#include "escritura/reescritura.h"

#include "descriptor.h"
#include "escritura/escritura_del_contenido.h"
#include "escritura/nombre_temporal.h"
#include "escritura/sistema_de_reescritura_posix.h"
#include "escritura/sobrescritura_en_sitio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace {

// Where the system makes files without a name (Linux's O_TMPFILE) and names one later through
// /proc, a temporary file has no name until it must have one for the swap: a process killed, or a
// machine stopped, before that leaves nothing behind.
bool se_nombra_despues()
{
#if defined(O_TMPFILE)
    static const bool con_proc = ::access("/proc/self/fd", X_OK) == 0;
    return con_proc;
#else
    return false;
#endif
}

// A file this rewrite creates beside the destination, mode 0600 until told otherwise: without a
// name where the file system allows it, else named at once. When the guard goes, the name is
// removed if it still holds the file it is meant to remove: the new file at first, the old one
// once swapped. A name that holds another program's file is left alone. A journal (diario.h) is
// one made for the file named `de_archivo`, locked while the guard lives, named after that file
// once it is whole, and owned by `dueno` where this process may give it away: a later pass trusts
// only a journal of the file's owner's (diario.h).
class Temporal {
public:
    explicit Temporal(int directorio, std::string de_archivo_ = {}, uid_t dueno = static_cast<uid_t>(-1))
        : directorio(directorio), nombre(nombre_temporal()), de_archivo(std::move(de_archivo_))
    {
#if defined(O_TMPFILE)
        if (se_nombra_despues())
            archivo = Descriptor(::openat(directorio, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        // A file system that makes no file without a name gets a named one.
        sin_nombre = static_cast<bool>(archivo);
#endif
        if (!archivo)
            archivo = Descriptor(
                ::openat(directorio, nombre.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Locked while the guard lives: a later pass that finds it unlocked knows that its
        // rewrite is over. A journal that cannot be locked is not made at all: a later pass could
        // not tell it from one whose rewrite was cut short. A new file unlocked is only left to be
        // removed by this guard.
        const bool cerrado = archivo && ::flock(archivo.get(), LOCK_EX) == 0;
        if (archivo && !cerrado && !de_archivo.empty()) {
            const int error = errno;
            archivo = Descriptor();
            errno = error;
        }
        if (!archivo || ::fstat(archivo.get(), &a_quitar) != 0)
            a_quitar.st_ino = 0;
        else if (dueno != static_cast<uid_t>(-1) && dueno != a_quitar.st_uid)
            [[maybe_unused]] const int r = ::fchown(archivo.get(), dueno, static_cast<gid_t>(-1));
    }

    // Gives the file its name for the swap.
    DesenlaceDelPaso nombrar()
    {
        if (!sin_nombre)
            return {};
        const std::string propio = "/proc/self/fd/" + std::to_string(archivo.get());
        if (::linkat(AT_FDCWD, propio.c_str(), directorio, nombre.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return DesenlaceDelPaso::fallido(errno);
        sin_nombre = false;
        return {};
    }
    // Gives a journal its name, the first of its file's journal names that is free (a name taken
    // by a file of someone else's is never taken over), and flushes the folder.
    DesenlaceDelPaso nombrar(const OperacionesDelSistema& operaciones)
    {
        const std::string propio = "/proc/self/fd/" + std::to_string(archivo.get());
        for (unsigned intento = 0;; ++intento) {
            const std::string nombre_del_diario = nombre_de_diario(de_archivo, intento);
            const int hecho = sin_nombre ? ::linkat(AT_FDCWD, propio.c_str(), directorio, nombre_del_diario.c_str(),
                                                    AT_SYMLINK_FOLLOW)
                                         : ::linkat(directorio, nombre.c_str(), directorio, nombre_del_diario.c_str(), 0);
            if (hecho != 0 && errno == EEXIST && intento + 1 < intentos_de_nombre_de_diario)
                continue;
            if (hecho != 0)
                return DesenlaceDelPaso::fallido(errno);
            if (!sin_nombre)
                ::unlinkat(directorio, nombre.c_str(), 0);
            sin_nombre = false;
            nombre = nombre_del_diario;
            break;
        }
        return SistemaPosix::sincronizar(directorio, operaciones);
    }
    // Removes the file now, and flushes the folder.
    DesenlaceDelPaso quitar(const OperacionesDelSistema& operaciones)
    {
        if (sin_nombre || a_quitar.st_ino == 0)
            return {};
        struct stat ahora;
        if (::fstatat(directorio, nombre.c_str(), &ahora, AT_SYMLINK_NOFOLLOW) != 0 || !mismo_archivo(ahora, a_quitar))
            return {};
        a_quitar.st_ino = 0;
        if (::unlinkat(directorio, nombre.c_str(), 0) != 0)
            return DesenlaceDelPaso::fallido(errno);
        return SistemaPosix::sincronizar(directorio, operaciones);
    }
    Temporal(const Temporal&) = delete;
    Temporal& operator=(const Temporal&) = delete;
    ~Temporal()
    {
        // Removed before it is closed: a journal stays locked until its name is gone.
        struct stat ahora;
        if (a_quitar.st_ino != 0 && !sin_nombre && ::fstatat(directorio, nombre.c_str(), &ahora, AT_SYMLINK_NOFOLLOW) == 0 &&
            mismo_archivo(ahora, a_quitar))
            ::unlinkat(directorio, nombre.c_str(), 0);
    }

    // After a swap, the name holds `estado`'s file, which is the one to remove.
    void quitar_en_su_lugar(const struct stat& estado) { a_quitar = estado; }
    // Kept when the guard goes: the only whole copy of a file's old bytes.
    void guardar() { a_quitar.st_ino = 0; }

    int directorio;
    std::string nombre;
    Descriptor archivo;

private:
    std::string de_archivo;
    struct stat a_quitar {};
    bool sin_nombre = false;
};


// Gives `destino` the extended attributes of `origen` (POSIX ACLs are kept among them). One the
// system refuses, a security label that only an administrator may set, is left out: the content
// matters more than a label the user could not have set either.
void copiar_atributos_extendidos([[maybe_unused]] int origen, [[maybe_unused]] int destino)
{
#if defined(__linux__)
    ssize_t largo = ::flistxattr(origen, nullptr, 0);
    if (largo <= 0)
        return;
    std::vector<char> nombres(static_cast<std::size_t>(largo));
    largo = ::flistxattr(origen, nombres.data(), nombres.size());
    if (largo <= 0)
        return;
    std::vector<char> valor;
    for (std::size_t i = 0; i < static_cast<std::size_t>(largo); i += std::strlen(nombres.data() + i) + 1) {
        const char* nombre = nombres.data() + i;
        const ssize_t n = ::fgetxattr(origen, nombre, nullptr, 0);
        if (n < 0)
            continue;
        valor.resize(static_cast<std::size_t>(n));
        const ssize_t leido = ::fgetxattr(origen, nombre, valor.data(), valor.size());
        if (leido >= 0)
            [[maybe_unused]] const int r = ::fsetxattr(destino, nombre, valor.data(), static_cast<std::size_t>(leido), 0);
    }
#endif
}

// Gives the new file the old one's owner and group, compared with the old file's, not with this
// process's: in a setgid folder a new file takes the folder's group. False when they cannot be kept.
bool con_dueno_del_viejo(int nuevo, const struct stat& estado)
{
    struct stat nuevo_estado;
    if (::fstat(nuevo, &nuevo_estado) != 0)
        return false;
    return (nuevo_estado.st_uid == estado.st_uid && nuevo_estado.st_gid == estado.st_gid) ||
           ::fchown(nuevo, estado.st_uid, estado.st_gid) == 0;
}

// How a new file took the destination's place: swapped with it, the temporary name then holding
// the old file, or renamed over it.
enum class Sustituido : std::uint8_t { intercambiado, renombrado };

// Puts the file named `temporal` in the place of `destino`, both in `dir`: how, or the rewrite's
// outcome when it did not, `archivo_cambiado` or `archivo_desaparecido` when, on a file system
// that cannot swap, the destination is no longer the file searched.
std::variant<Sustituido, Desenlace> intercambiar_o_renombrar(int dir, const std::string& temporal,
                                                           const std::string& destino,
                                                           const IdentidadArchivo& esperado,
                                                           const OperacionesDelSistema& operaciones)
{
    if (operaciones.intercambiar(dir, temporal.c_str(), destino.c_str()) == 0)
        return Sustituido::intercambiado;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return reescritura_por_error(errno);
    // A file system that cannot swap (NFS, most FUSE mounts) gets a plain rename, once the
    // destination is checked to be still the file that was searched: an edit made meanwhile is
    // not lost, and a file removed meanwhile does not come back. Only what happens between this
    // check and the rename, which no call of such a file system closes, goes unseen.
    struct stat ahora;
    if (::fstatat(dir, destino.c_str(), &ahora, AT_SYMLINK_NOFOLLOW) != 0)
        return reescritura_por_error(errno);
    if (identidad_de(ahora) != esperado)
        return Desenlace::archivo_cambiado;
    if (operaciones.renombrar(dir, temporal.c_str(), destino.c_str()) != 0)
        return reescritura_por_error(errno);
    return Sustituido::renombrado;
}

// Overwrites the destination where it is, keeping its inode, for files with several names or an
// owner this process cannot give to a new file.
Desenlace reescribir_en_sitio(const Ubicacion& destino, int origen, const struct stat& estado,
                              const IdentidadArchivo& esperado, const ContenidoNuevo& nuevo,
                              const OperacionesDelSistema& operaciones)
{
    const int dir = destino.directorio.get();
    Descriptor d(::openat(dir, destino.nombre.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat abierto;
    if (!d || ::fstat(d.get(), &abierto) != 0)
        return reescritura_por_error(errno);
    if (!mismo_archivo(abierto, estado))
        return Desenlace::archivo_cambiado;
    const Desenlace r = pasos_de_reescritura::sobrescribir_en_sitio<SistemaPosix>(
        d, origen, esperado, nuevo, operaciones,
        [dir, &destino, &estado] { return Temporal(dir, destino.nombre, estado.st_uid); });
    if (r != Desenlace::hecha)
        return r;
    // `origen` is the same file, still open.
    if (const DesenlaceDelPaso modo = con_modo_del_viejo(origen, estado); !modo.hecho())
        return reescritura_por_error(modo.error);
    // Its name taken by another file since it was opened: the file rewritten is no longer the one
    // the user sees there, which still holds the old text.
    struct stat nombrado;
    if (::fstatat(dir, destino.nombre.c_str(), &nombrado, AT_SYMLINK_NOFOLLOW) != 0 || !mismo_archivo(nombrado, estado))
        return Desenlace::archivo_cambiado;
    return Desenlace::hecha;
}

// The new file beside the destination, and the destination as it was searched.
struct NuevoAparte final : ReescrituraPreparada::Aparte {
    NuevoAparte(Ubicacion destino_, const IdentidadArchivo& esperado_, const OperacionesDelSistema& operaciones_)
        : Aparte(operaciones_), destino(std::move(destino_)), esperado(esperado_), temporal(destino.directorio.get())
    {
    }
    ManejoNativo nuevo() const override { return temporal.archivo.get(); }
    Desenlace sustituir() override;

    Ubicacion destino;
    IdentidadArchivo esperado;
    Temporal temporal;
};

// Writes the new content into a new file beside the destination with the same mode, owner and
// group, and starts its way to the device. When the owner cannot be kept, rewrites in place.
ReescrituraPreparada preparar_por_renombre(Ubicacion destino, int origen, const struct stat& estado,
                                           const IdentidadArchivo& esperado, const ContenidoNuevo& nuevo,
                                           const OperacionesDelSistema& operaciones, bool solo_aparte)
{
    auto aparte = std::make_unique<NuevoAparte>(std::move(destino), esperado, operaciones);
    const int archivo = aparte->temporal.archivo.get();
    if (!aparte->temporal.archivo)
        return ReescrituraPreparada(SistemaPosix::por_error_al_crear(errno));
    if (!con_dueno_del_viejo(archivo, estado))
        return ReescrituraPreparada(solo_aparte ? Desenlace::no_pedida
                                                : reescribir_en_sitio(aparte->destino, origen, estado, esperado, nuevo,
                                                                      operaciones));
    // A large file's device writes start while the rest of it is made, so that its flush finds
    // little left to wait for: written past the cache in whole blocks where the file system takes
    // such writes, else through it, its write-back started every few megabytes.
    const bool grande = static_cast<std::uint64_t>(estado.st_size) > volcado_por_tramos;
    const bool en_bloques = grande && operaciones.sin_cache(archivo, true);
    std::optional<OperacionesDelSistema> por_tramos;
    std::uint64_t escritos = 0;
    auto contar = [&operaciones, &escritos](int d, std::int64_t n) {
        if (n > 0 && (escritos + static_cast<std::uint64_t>(n)) / volcado_por_tramos != escritos / volcado_por_tramos)
            operaciones.empezar_volcado(d);
        escritos += static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
        return n;
    };
    if (grande && !en_bloques) {
        por_tramos = operaciones;
        por_tramos->escribir = [&operaciones, &contar](int d, const void* datos, std::size_t largo) {
            return contar(d, operaciones.escribir(d, datos, largo));
        };
        por_tramos->copiar = [&operaciones, &contar](int origen, std::uint64_t desde, int d, std::size_t largo) {
            return contar(d, operaciones.copiar(origen, desde, d, largo));
        };
    }
    const OperacionesDelSistema& escribiendo = por_tramos ? *por_tramos : operaciones;
    if (const std::optional<Desenlace> fin =
            pasos_de_reescritura::escribir_nuevo<SistemaPosix>(archivo, origen, nuevo, escribiendo, en_bloques))
        return ReescrituraPreparada(*fin);
    copiar_atributos_extendidos(origen, archivo);
    if (const DesenlaceDelPaso modo = con_modo_del_viejo(archivo, estado); !modo.hecho())
        return ReescrituraPreparada(reescritura_por_error(modo.error));
    operaciones.empezar_volcado(archivo);
    return ReescrituraPreparada(std::move(aparte));
}

Desenlace NuevoAparte::sustituir()
{
    const int dir = destino.directorio.get();
    // Named only now, its content on the device: from here to the swap, a kill leaves the name.
    if (const DesenlaceDelPaso nombrado = temporal.nombrar(); !nombrado.hecho())
        return reescritura_por_error(nombrado.error);
    // Its lock held through the swap by a copy of the descriptor, so that no other pass takes the
    // name for a leftover meanwhile; closed itself, for the error some file systems give only then.
    const Descriptor candado(::fcntl(temporal.archivo.get(), F_DUPFD_CLOEXEC, 0));
    if (!temporal.archivo.cerrar())
        return reescritura_por_error(errno);
    const std::variant<Sustituido, Desenlace> sustituido =
        intercambiar_o_renombrar(dir, temporal.nombre, destino.nombre, esperado, operaciones);
    if (const Desenlace* fin = std::get_if<Desenlace>(&sustituido))
        return *fin;
    // The new name on the device too, now or with the other files of this folder. The file is in
    // place whatever this says: a failure here leaves only the folder's entry unflushed.
    if (operaciones.carpeta_cambiada)
        operaciones.carpeta_cambiada(dir);
    else
        [[maybe_unused]] const int sincronizado = operaciones.sincronizar(dir);
    if (std::get<Sustituido>(sustituido) == Sustituido::renombrado)
        return Desenlace::hecha;
    // Swapped: the temporary name now holds what stood at the destination. It must be the file
    // that was searched, as it was then; anything else put or written there meanwhile goes back.
    struct stat quitado;
    if (::fstatat(dir, temporal.nombre.c_str(), &quitado, AT_SYMLINK_NOFOLLOW) == 0 &&
        identidad_de(quitado) == esperado) {
        temporal.quitar_en_su_lugar(quitado);
        return Desenlace::hecha;
    }
    // Swapped back, the temporary name holds the new file again and goes. Refused, it holds the
    // other program's file, which goes where the user finds it, not to be taken for a leftover.
    if (operaciones.intercambiar(dir, temporal.nombre.c_str(), destino.nombre.c_str()) == 0)
        return Desenlace::archivo_cambiado;
    const std::string apartado = nombre_apartado(destino.nombre);
    if (::linkat(dir, temporal.nombre.c_str(), dir, apartado.c_str(), 0) == 0)
        ::unlinkat(dir, temporal.nombre.c_str(), 0);
    return Desenlace::archivo_cambiado_y_apartado;
}

// Where a link chain starting at `ruta` ends, the path itself when it is no link, and the owners
// of the links on the way.
struct FinalDelEnlace {
    Ubicacion ubicacion;
    std::vector<uid_t> duenos_de_enlaces;
};
std::optional<FinalDelEnlace> final_del_enlace(const std::string& ruta)
{
    std::optional<Ubicacion> u = ubicar(ruta);
    std::vector<uid_t> duenos;
    // As many links as the system itself follows before it gives up.
    for (int salto = 0; u && salto < 40; ++salto) {
        struct stat propio;
        if (::fstatat(u->directorio.get(), u->nombre.c_str(), &propio, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (!S_ISLNK(propio.st_mode))
            return FinalDelEnlace{std::move(*u), std::move(duenos)};
        duenos.push_back(propio.st_uid);
        std::string destino(static_cast<std::size_t>(propio.st_size > 0 ? propio.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlinkat(u->directorio.get(), u->nombre.c_str(), destino.data(), destino.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= destino.size())
            return std::nullopt;
        destino.resize(static_cast<std::size_t>(n));
        u = ubicar(destino.front() == '/' ? destino : u->ruta_directorio + '/' + destino);
    }
    if (u)
        errno = ELOOP;
    return std::nullopt;
}

} // namespace


ReescrituraPreparada preparar_reescritura(const std::filesystem::path& ruta, const IdentidadArchivo& esperado,
                                          const ContenidoNuevo& nuevo, const OperacionesDelSistema& operaciones,
                                          bool solo_aparte)
{
    using P = ReescrituraPreparada;
    // The link stays as it is; the file at the end of its chain gets the new content.
    errno = 0;
    std::optional<FinalDelEnlace> final = final_del_enlace(ruta.string());
    if (!final)
        return P(reescritura_por_error(errno));
    Ubicacion* destino = &final->ubicacion;
    const Descriptor origen(::openat(destino->directorio.get(), destino->nombre.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat estado;
    if (!origen || ::fstat(origen.get(), &estado) != 0)
        return P(reescritura_por_error(errno));
    if (!S_ISREG(estado.st_mode) || identidad_de(estado) != esperado)
        return P(Desenlace::archivo_cambiado);
    // Whoever may write the folder of a link chooses where it leads: a link followed for writing
    // is its target's owner's or this user's, as the system itself demands of links in folders
    // that anyone may write (fs.protected_symlinks).
    for (const uid_t dueno : final->duenos_de_enlaces)
        if (dueno != estado.st_uid && dueno != ::geteuid())
            return P(Desenlace::enlace_ajeno);
    // The system lets root write any file; a file nobody may write stays as it is all the same.
    if ((estado.st_mode & 0222) == 0)
        return P(Desenlace::solo_lectura);
    if (::faccessat(destino->directorio.get(), destino->nombre.c_str(), W_OK, AT_EACCESS) != 0)
        return P(reescritura_por_error(errno));

    if (estado.st_nlink > 1)
        return P(solo_aparte ? Desenlace::no_pedida
                             : reescribir_en_sitio(*destino, origen.get(), estado, esperado, nuevo, operaciones));
    return preparar_por_renombre(std::move(final->ubicacion), origen.get(), estado, esperado, nuevo, operaciones,
                                 solo_aparte);
}
