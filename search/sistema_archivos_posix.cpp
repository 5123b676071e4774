// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sistema_archivos.h"

#include "descriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

bool Descriptor::cerrar() noexcept
{
    if (valor == manejo_nulo)
        return true;
    return ::close(std::exchange(valor, manejo_nulo)) == 0;
}

std::size_t archivos_abiertos_permitidos()
{
    // The soft limit is often 1,024 for compatibility with select(2), which nothing here uses.
    static const std::size_t permitidos = [] {
        struct rlimit limite;
        if (::getrlimit(RLIMIT_NOFILE, &limite) != 0)
            return std::size_t(256);
        if (limite.rlim_cur < limite.rlim_max) {
            struct rlimit mas = limite;
            mas.rlim_cur = limite.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &mas) == 0)
                limite = mas;
        }
        return limite.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : static_cast<std::size_t>(limite.rlim_cur);
    }();
    return permitidos;
}

Descriptor abrir_para_leer(const std::string& ruta)
{
    // Non-blocking, so that a FIFO put in a file's place after the listing cannot hold the pass.
    return abrir_ruta(ruta, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::filesystem::path ruta_del_sistema(const std::string& ruta) { return ruta; }

bool mismo_nombre(std::string_view nombre, std::string_view otro) { return nombre == otro; }

bool nombre_termina_en(std::string_view nombre, std::string_view final) { return nombre.ends_with(final); }

IdentidadArchivo identidad_de(const struct stat& estado)
{
    return {static_cast<std::uint64_t>(estado.st_dev), static_cast<std::uint64_t>(estado.st_ino),
            static_cast<std::uint64_t>(estado.st_size), static_cast<std::int64_t>(estado.st_mtim.tv_sec),
            static_cast<std::int64_t>(estado.st_mtim.tv_nsec)};
}

Ilegible ilegible_por_error(unsigned long error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return Ilegible::sin_permiso;
    case ENOENT:
    case ENOTDIR:
        return Ilegible::desaparecido;
    case EMFILE:
    case ENFILE:
        return Ilegible::demasiados_abiertos;
    default:
        return Ilegible::no_se_pudo_abrir;
    }
}

Ilegible motivo_de_apertura_fallida(const std::string& ruta)
{
    const int error = errno;
    if (error == ELOOP)
        return Ilegible::enlace_roto;
    // A name that is still there but leads nowhere is a dangling link, not a lost file.
    struct stat propio;
    if ((error == ENOENT || error == ENOTDIR) && ::fstatat(AT_FDCWD, ruta.c_str(), &propio, AT_SYMLINK_NOFOLLOW) == 0)
        return Ilegible::enlace_roto;
    return ilegible_por_error(static_cast<unsigned long>(error));
}

std::optional<EstadoArchivo> estado_de(ManejoNativo archivo)
{
    struct stat estado;
    if (::fstat(archivo, &estado) != 0)
        return std::nullopt;
    EstadoArchivo e;
    e.regular = S_ISREG(estado.st_mode);
    e.identidad = identidad_de(estado);
    e.enlaces = static_cast<std::uint64_t>(estado.st_nlink);
    return e;
}

std::int64_t leer_en(ManejoNativo archivo, char* destino, std::size_t largo, std::uint64_t desplazamiento)
{
    for (;;) {
        const ssize_t n = ::pread(archivo, destino, largo, static_cast<off_t>(desplazamiento));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

#if !defined(__linux__)
std::unique_ptr<LectorPorLotes> crear_lector_por_lotes()
{
    // Only Linux has io_uring: elsewhere every file is read the ordinary way.
    return nullptr;
}
#endif
