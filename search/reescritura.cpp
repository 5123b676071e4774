#include "reescritura.h"

#include "descriptor.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool escribir_todo(int descriptor, std::string_view datos, const OperacionesEscritura& operaciones)
{
    while (!datos.empty()) {
        const ssize_t n = operaciones.escribir(descriptor, datos.data(), datos.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        datos.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string nombre_temporal()
{
    static std::atomic<unsigned> contador{0};
    thread_local std::mt19937_64 azar{std::random_device{}()};
    char nombre[64];
    std::snprintf(nombre, sizeof nombre, ".tesmivar-%d-%u-%08llx.tmp", static_cast<int>(::getpid()),
                  contador.fetch_add(1), static_cast<unsigned long long>(azar() & 0xFFFFFFFFu));
    return nombre;
}

bool mismo_archivo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Writes `nuevo` into a new file beside the destination with the same mode, owner and group,
// then puts it in the destination's place. Nothing when the owner cannot be kept (the caller then
// writes in place), false when something else failed; the new file is removed in both cases.
std::optional<bool> reescribir_por_renombre(const Ubicacion& destino, const struct stat& estado,
                                            std::string_view nuevo, const OperacionesEscritura& operaciones)
{
    const int dir = destino.directorio.get();
    const std::string temporal = nombre_temporal();
    Descriptor d(::openat(dir, temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!d)
        return false;
    auto descartar = [&] {
        d = Descriptor();
        ::unlinkat(dir, temporal.c_str(), 0);
    };

    if ((estado.st_uid != ::geteuid() || estado.st_gid != ::getegid()) &&
        ::fchown(d.get(), estado.st_uid, estado.st_gid) != 0) {
        descartar();
        return std::nullopt;
    }
    // After fchown, which clears the setuid and setgid bits.
    if (::fchmod(d.get(), estado.st_mode & 07777) != 0 || !escribir_todo(d.get(), nuevo, operaciones) || !d.cerrar()) {
        descartar();
        return false;
    }
    const int colocado = operaciones.colocar(dir, temporal.c_str(), destino.nombre.c_str());
    if (colocado < 0) {
        descartar();
        return false;
    }
    if (colocado == 1) {
        // Swapped: the temporary name now holds what stood at the destination. It must be the
        // file that was read; anything else put there meanwhile is swapped back and kept.
        struct stat quitado;
        if (::fstatat(dir, temporal.c_str(), &quitado, AT_SYMLINK_NOFOLLOW) != 0 || !mismo_archivo(quitado, estado)) {
            ::renameat2(dir, temporal.c_str(), dir, destino.nombre.c_str(), RENAME_EXCHANGE);
            descartar();
            return false;
        }
        ::unlinkat(dir, temporal.c_str(), 0);
    }
    return true;
}

// Overwrites the destination where it is, keeping its inode, for files with several names or an
// owner this process cannot give to a new file. The space is reserved first, so a full disk
// fails before any old byte is touched; a failure after that writes the old bytes back.
bool reescribir_en_sitio(const Ubicacion& destino, const struct stat& estado, std::string_view anterior,
                         std::string_view nuevo, const OperacionesEscritura& operaciones)
{
    Descriptor d(::openat(destino.directorio.get(), destino.nombre.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat abierto;
    if (!d || ::fstat(d.get(), &abierto) != 0 || !mismo_archivo(abierto, estado))
        return false;
    if (nuevo.size() > static_cast<std::size_t>(estado.st_size) &&
        ::posix_fallocate(d.get(), 0, static_cast<off_t>(nuevo.size())) != 0) {
        // Some file systems emulate the reservation by writing; drop what it may have added.
        [[maybe_unused]] const int r = ::ftruncate(d.get(), estado.st_size);
        return false;
    }
    if (::lseek(d.get(), 0, SEEK_SET) == 0 && escribir_todo(d.get(), nuevo, operaciones) &&
        ::ftruncate(d.get(), static_cast<off_t>(nuevo.size())) == 0)
        return d.cerrar();
    if (::lseek(d.get(), 0, SEEK_SET) == 0 && escribir_todo(d.get(), anterior, operaciones_del_sistema()))
        [[maybe_unused]] const int r = ::ftruncate(d.get(), static_cast<off_t>(anterior.size()));
    return false;
}

// Where a link chain starting at `ruta` ends; the path itself when it is no link.
std::optional<Ubicacion> final_del_enlace(const std::string& ruta)
{
    std::optional<Ubicacion> u = ubicar(ruta);
    // As many links as the system itself follows before it gives up.
    for (int salto = 0; u && salto < 40; ++salto) {
        struct stat propio;
        if (::fstatat(u->directorio.get(), u->nombre.c_str(), &propio, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        if (!S_ISLNK(propio.st_mode))
            return u;
        std::string destino(static_cast<std::size_t>(propio.st_size > 0 ? propio.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = ::readlinkat(u->directorio.get(), u->nombre.c_str(), destino.data(), destino.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= destino.size())
            return std::nullopt;
        destino.resize(static_cast<std::size_t>(n));
        u = ubicar(destino.front() == '/' ? destino : u->ruta_directorio + '/' + destino);
    }
    return std::nullopt;
}

} // namespace

const OperacionesEscritura& operaciones_del_sistema()
{
    static const OperacionesEscritura reales{
        [](int descriptor, const void* datos, std::size_t largo) { return ::write(descriptor, datos, largo); },
        [](int directorio, const char* temporal, const char* destino) {
            // A swap fails when the destination vanished meanwhile, where a rename would create it.
            if (::renameat2(directorio, temporal, directorio, destino, RENAME_EXCHANGE) == 0)
                return 1;
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                return -1;
            // File systems that cannot swap get a plain rename.
            return ::renameat(directorio, temporal, directorio, destino) == 0 ? 0 : -1;
        },
    };
    return reales;
}

bool reescribir_archivo(const std::filesystem::path& ruta, std::string_view anterior, std::string_view nuevo,
                        const OperacionesEscritura& operaciones)
{
    // The link stays as it is; the file at the end of its chain gets the new content.
    const std::optional<Ubicacion> destino = final_del_enlace(ruta.string());
    if (!destino)
        return false;
    struct stat estado;
    if (::fstatat(destino->directorio.get(), destino->nombre.c_str(), &estado, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(estado.st_mode))
        return false;
    if (::faccessat(destino->directorio.get(), destino->nombre.c_str(), W_OK, AT_EACCESS) != 0)
        return false;

    if (estado.st_nlink > 1)
        return reescribir_en_sitio(*destino, estado, anterior, nuevo, operaciones);
    const std::optional<bool> por_renombre = reescribir_por_renombre(*destino, estado, nuevo, operaciones);
    return por_renombre ? *por_renombre : reescribir_en_sitio(*destino, estado, anterior, nuevo, operaciones);
}
