#include "reescritura.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owns one open file descriptor; closing it is the destructor's job unless `cerrar` did it
// already and reported how it went.
class Descriptor {
public:
    explicit Descriptor(int d = -1) noexcept : valor(d) {}
    Descriptor(Descriptor&& otro) noexcept : valor(std::exchange(otro.valor, -1)) {}
    Descriptor& operator=(Descriptor&& otro) noexcept
    {
        if (this != &otro) {
            if (valor >= 0)
                ::close(valor);
            valor = std::exchange(otro.valor, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (valor >= 0)
            ::close(valor);
    }

    int get() const noexcept { return valor; }
    explicit operator bool() const noexcept { return valor >= 0; }
    // Closes now: on some file systems a delayed write error shows only here.
    bool cerrar() noexcept { return ::close(std::exchange(valor, -1)) == 0; }

private:
    int valor;
};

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

std::string nombre_temporal(const std::filesystem::path& directorio)
{
    static std::atomic<unsigned> contador{0};
    thread_local std::mt19937_64 azar{std::random_device{}()};
    char nombre[64];
    std::snprintf(nombre, sizeof nombre, ".tesmivar-%d-%u-%08llx.tmp", static_cast<int>(::getpid()),
                  contador.fetch_add(1), static_cast<unsigned long long>(azar() & 0xFFFFFFFFu));
    return (directorio / nombre).string();
}

// Writes `nuevo` into a new file beside `destino` with the same mode, owner and group, then
// renames it over `destino`. Nothing when the owner cannot be kept (the caller then writes in
// place), false when something else failed; the new file is removed in both cases.
std::optional<bool> reescribir_por_renombre(const std::string& destino, const struct stat& estado,
                                            std::string_view nuevo, const OperacionesEscritura& operaciones)
{
    const std::string temporal = nombre_temporal(std::filesystem::path(destino).parent_path());
    Descriptor d(::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!d)
        return false;
    auto descartar = [&] { ::unlink(temporal.c_str()); };

    if ((estado.st_uid != ::geteuid() || estado.st_gid != ::getegid()) &&
        ::fchown(d.get(), estado.st_uid, estado.st_gid) != 0) {
        d = Descriptor();
        descartar();
        return std::nullopt;
    }
    // After fchown, which clears the setuid and setgid bits.
    const bool ok = ::fchmod(d.get(), estado.st_mode & 07777) == 0 && escribir_todo(d.get(), nuevo, operaciones) &&
                    d.cerrar() && operaciones.renombrar(temporal.c_str(), destino.c_str()) == 0;
    if (!ok) {
        d = Descriptor();
        descartar();
    }
    return ok;
}

// Overwrites `destino` where it is, keeping its inode, for files with several names or an owner
// this process cannot give to a new file. The space is reserved first, so a full disk fails
// before any old byte is touched; a failure after that writes the old bytes back.
bool reescribir_en_sitio(const std::string& destino, const struct stat& estado, std::string_view anterior,
                         std::string_view nuevo, const OperacionesEscritura& operaciones)
{
    Descriptor d(::open(destino.c_str(), O_WRONLY | O_CLOEXEC));
    if (!d)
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

} // namespace

const OperacionesEscritura& operaciones_del_sistema()
{
    static const OperacionesEscritura reales{
        [](int descriptor, const void* datos, std::size_t largo) { return ::write(descriptor, datos, largo); },
        [](const char* desde, const char* hacia) { return ::rename(desde, hacia); },
    };
    return reales;
}

bool reescribir_archivo(const std::filesystem::path& ruta, std::string_view anterior, std::string_view nuevo,
                        const OperacionesEscritura& operaciones)
{
    std::string destino = ruta.string();
    struct stat propio;
    if (::lstat(destino.c_str(), &propio) != 0)
        return false;
    if (S_ISLNK(propio.st_mode)) {
        // The link stays as it is; the file at the end of its chain gets the new content.
        std::error_code error;
        const std::filesystem::path final_del_enlace = std::filesystem::canonical(ruta, error);
        if (error)
            return false;
        destino = final_del_enlace.string();
    }
    struct stat estado;
    if (::stat(destino.c_str(), &estado) != 0 || !S_ISREG(estado.st_mode))
        return false;
    if (::faccessat(AT_FDCWD, destino.c_str(), W_OK, AT_EACCESS) != 0)
        return false;

    if (estado.st_nlink > 1)
        return reescribir_en_sitio(destino, estado, anterior, nuevo, operaciones);
    const std::optional<bool> por_renombre = reescribir_por_renombre(destino, estado, nuevo, operaciones);
    return por_renombre ? *por_renombre : reescribir_en_sitio(destino, estado, anterior, nuevo, operaciones);
}
