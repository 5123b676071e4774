// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// POSIX only: what a pass does with a journal, or a temporary file, that a rewrite cut short left
// beside a file (diario.h).

#include "escritura/diario.h"

#include "descriptor.h"
#include "escritura/nombre_temporal.h"
#include "escritura/sistema_de_reescritura_posix.h"
#include "escritura/sobrescritura_en_sitio.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

Restauracion restaurar_desde_diario(const std::filesystem::path& ruta, const OperacionesDelSistema& operaciones)
{
    const std::optional<Ubicacion> u = ubicar(ruta.string());
    const std::optional<std::string_view> nombre = u ? archivo_del_diario(u->nombre) : std::nullopt;
    if (!nombre)
        return Restauracion::no_es_diario;
    const int dir = u->directorio.get();
    // For writing where it may be: NFS locks only a file open for writing.
    Descriptor diario(::openat(dir, u->nombre.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!diario)
        diario = Descriptor(::openat(dir, u->nombre.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat propio;
    // This program's journals have one name and only their owner may write them.
    if (!diario || ::fstat(diario.get(), &propio) != 0 || !S_ISREG(propio.st_mode) || propio.st_nlink != 1 ||
        (propio.st_mode & 022) != 0)
        return Restauracion::no_es_diario;
    const Descriptor archivo(::openat(dir, std::string(*nombre).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat estado;
    const bool con_archivo = archivo && ::fstat(archivo.get(), &estado) == 0 && S_ISREG(estado.st_mode);
    // Written by the file's owner, who may write the file anyway, or by this user: by nobody who
    // could make this pass write what they chose.
    if (propio.st_uid != ::geteuid() && (!con_archivo || propio.st_uid != estado.st_uid))
        return Restauracion::no_es_diario;
    // Locked: a rewrite is writing that file right now. Where it cannot be locked at all, whether
    // one is cannot be told: it is left alone, and not examined as a file of the user's either.
    if (::flock(diario.get(), LOCK_EX | LOCK_NB) != 0)
        return Restauracion::en_uso;
    // Still under its name once locked: the rewrite that held it may have just removed it.
    struct stat nombrado;
    if (::fstatat(dir, u->nombre.c_str(), &nombrado, AT_SYMLINK_NOFOLLOW) != 0 || !mismo_archivo(propio, nombrado))
        return Restauracion::en_uso;
    const std::optional<RegistroDeDiario> registro = leer_diario(diario.get(), static_cast<std::uint64_t>(propio.st_size));
    if (!registro)
        return Restauracion::no_es_diario;
    // The device as the journal, beside it, is now: a device's number may change from one boot to
    // the next (btrfs, device mapper), which is just when a journal is found.
    if (!con_archivo || estado.st_dev != propio.st_dev || static_cast<std::uint64_t>(estado.st_ino) != registro->nodo)
        return Restauracion::archivo_cambiado;
    const auto quitar = [&] {
        if (::unlinkat(dir, u->nombre.c_str(), 0) != 0)
            return false;
        [[maybe_unused]] const int r = operaciones.sincronizar(dir);
        return true;
    };
    const auto restaurar = [&] {
        const Descriptor escritura(::openat(dir, std::string(*nombre).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat abierto;
        if (!escritura || ::fstat(escritura.get(), &abierto) != 0 || !mismo_archivo(abierto, estado))
            return false;
        std::vector<char> memoria;
        return pasos_de_reescritura::restaurar<SistemaPosix>(diario.get(), escritura.get(), *registro, memoria,
                                                             operaciones)
                   .hecho() &&
               con_modo_del_viejo(escritura.get(), estado).hecho();
    };
    return segun_el_archivo(comparar_con_diario(archivo.get(), diario.get(), *registro), quitar, restaurar);
}

bool quitar_temporal_abandonado(const std::filesystem::path& ruta, const OperacionesDelSistema& operaciones)
{
    const std::optional<Ubicacion> u = ubicar(ruta.string());
    if (!u || !es_nombre_temporal(u->nombre))
        return false;
    const int dir = u->directorio.get();
    const Descriptor temporal(::openat(dir, u->nombre.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat propio, nombrado;
    if (!temporal || ::fstat(temporal.get(), &propio) != 0 || !S_ISREG(propio.st_mode) || propio.st_nlink != 1 ||
        propio.st_uid != ::geteuid() || ::flock(temporal.get(), LOCK_EX | LOCK_NB) != 0 ||
        ::fstatat(dir, u->nombre.c_str(), &nombrado, AT_SYMLINK_NOFOLLOW) != 0 || !mismo_archivo(propio, nombrado))
        return false;
    // A journal whose naming never reached the device: the only copy of a file's old bytes.
    if (leer_diario(temporal.get(), static_cast<std::uint64_t>(propio.st_size)))
        return false;
    if (::unlinkat(dir, u->nombre.c_str(), 0) != 0)
        return false;
    [[maybe_unused]] const int r = operaciones.sincronizar(dir);
    return true;
}
