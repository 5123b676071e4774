// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// POSIX only: the calls that the steps every system shares (pasos_de_reescritura.h) make here,
// and what the rewrite and the journal's restoration both need of a file's identity and mode.

#include "escritura/pasos_de_reescritura.h"
#include "escritura/reescritura.h"
#include "sistema_archivos.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// How many bytes of a large new file are written between two starts of its way to the device.
inline constexpr std::uint64_t volcado_por_tramos = std::uint64_t(8) << 20;

inline bool mismo_archivo(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct SistemaPosix {
    static int ultimo_error() { return errno; }
    static bool interrumpido() { return errno == EINTR; }
    static constexpr int error_de_escritura = EIO;
    static constexpr int error_de_lectura = EIO;
    static Desenlace por_error(int numero) { return reescritura_por_error(static_cast<unsigned long>(numero)); }
    static Desenlace por_error_de_contenido(int numero) { return por_error(numero); }
    static Desenlace por_error_al_crear(int numero)
    {
        // The destination itself is open for writing: what refuses is its folder.
        return numero == EACCES || numero == EPERM ? Desenlace::carpeta_sin_archivos_nuevos : por_error(numero);
    }
    static bool volver_al_inicio(int d) { return ::lseek(d, 0, SEEK_SET) == 0; }
    static bool situar(int d, std::uint64_t desplazamiento)
    {
        return ::lseek(d, static_cast<off_t>(desplazamiento), SEEK_SET) == static_cast<off_t>(desplazamiento);
    }
    static DesenlaceDelPaso reservar(int d, std::uint64_t viejo, std::uint64_t tamano,
                                     const OperacionesDelSistema& operaciones)
    {
        const int fallo = ::posix_fallocate(d, 0, static_cast<off_t>(tamano));
        if (fallo == 0)
            return {};
        // A file system without a native reservation (FUSE, NFSv3) refuses it, or glibc's
        // emulation, which must read the file, fails on a descriptor open only for writing: the
        // space is taken by writing zeros, which the new content then overwrites.
        if (fallo != EOPNOTSUPP && fallo != EBADF && fallo != ENOSYS && fallo != EINVAL)
            return DesenlaceDelPaso::fallido(fallo);
        if (!situar(d, viejo))
            return DesenlaceDelPaso::fallido(errno);
        const std::vector<char> ceros(static_cast<std::size_t>(std::min<std::uint64_t>(tamano - viejo, 1 << 20)), '\0');
        for (std::uint64_t falta = tamano - viejo; falta > 0;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(falta, ceros.size()));
            if (const DesenlaceDelPaso escrito =
                    pasos_de_reescritura::escribir_todo<SistemaPosix>(d, {ceros.data(), n}, operaciones);
                !escrito.hecho())
                return escrito;
            falta -= n;
        }
        return {};
    }
    static bool fijar_tamano(int d, std::uint64_t tamano) { return ::ftruncate(d, static_cast<off_t>(tamano)) == 0; }
    static DesenlaceDelPaso sincronizar(int d, const OperacionesDelSistema& operaciones)
    {
        return operaciones.sincronizar(d) == 0 ? DesenlaceDelPaso{} : DesenlaceDelPaso::fallido(errno);
    }
    static void cerrar_hecho(Descriptor& d, const OperacionesDelSistema& operaciones)
    {
        [[maybe_unused]] const int cerrado = operaciones.cerrar(d.soltar());
    }
    static constexpr bool escribe_sin_cache = true;
    static bool sin_cache(int d, bool si, const OperacionesDelSistema& operaciones)
    {
        return operaciones.sin_cache(d, si);
    }
    static constexpr bool copia_entre_archivos = true;
    static std::int64_t copiar_entre_archivos(int origen, std::uint64_t desde, int destino, std::uint64_t largo,
                                              const OperacionesDelSistema& operaciones)
    {
        // A stretch of write-back at most per call, so that the device writes start while the rest
        // is copied.
        const std::int64_t n = operaciones.copiar(origen, desde, destino,
                                                  static_cast<std::size_t>(std::min(largo, volcado_por_tramos)));
        // A file system, or a system, that does not copy between files: the bytes go through memory.
        if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP))
            return 0;
        return n;
    }
};

// Gives the file open as `archivo` the mode of `estado` once its content is written: the system
// clears the setuid and setgid bits when a process without the right to keep them writes a file,
// or changes its owner. A file this process does not own keeps what the system left, which only
// its owner could change.
inline DesenlaceDelPaso con_modo_del_viejo(int archivo, const struct stat& estado)
{
    struct stat ahora;
    if (::fstat(archivo, &ahora) != 0)
        return DesenlaceDelPaso::fallido(errno);
    if ((ahora.st_mode & 07777) == (estado.st_mode & 07777))
        return {};
    if (ahora.st_uid != ::geteuid() && ::geteuid() != 0)
        return {};
    return ::fchmod(archivo, estado.st_mode & 07777) == 0 ? DesenlaceDelPaso{} : DesenlaceDelPaso::fallido(errno);
}
