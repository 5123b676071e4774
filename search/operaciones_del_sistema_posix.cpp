// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// POSIX only: the real system calls behind OperacionesDelSistema.

#include "operaciones_del_sistema.h"

#include "recorrido.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <liburing.h>
#endif

namespace {

// The rewrite's calls.
void poner_escritura(OperacionesDelSistema& o)
{
    // One plain call, not repeated here: it may take fewer bytes than `largo`, or end with EINTR,
    // so whoever calls it must go on from the count returned.
    o.escribir = [](int descriptor, const void* datos, std::size_t largo) {
        return static_cast<std::int64_t>(::write(descriptor, datos, largo));
    };
    o.sincronizar = [](int descriptor) { return ::fsync(descriptor); };
    o.cerrar = [](int descriptor) { return ::close(descriptor); };
    // Offset 0 with length 0 means the whole file up to its end. The result is dropped because
    // this is only a head start: no content counts as flushed on its account.
    o.empezar_volcado = []([[maybe_unused]] int descriptor) {
#if defined(SYNC_FILE_RANGE_WRITE)
        // Only starts the writing; the flush that follows waits for it, and for the file's metadata.
        [[maybe_unused]] const int r = ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    };
    o.copiar = []([[maybe_unused]] int origen, [[maybe_unused]] std::uint64_t desde, [[maybe_unused]] int destino,
                  [[maybe_unused]] std::size_t largo) -> std::int64_t {
#if defined(__linux__)
        // The kernel advances this local copy, not the position of `origen`, while the null offset
        // makes `destino` write at its own position and move it. After 1000 bytes from 4096 the
        // 5096 left here is lost, so the caller must advance `desde` itself.
        off64_t en_origen = static_cast<off64_t>(desde);
        return ::copy_file_range(origen, &en_origen, destino, nullptr, largo, 0);
#else
        errno = ENOSYS;
        return -1;
#endif
    };
    o.sin_cache = []([[maybe_unused]] int descriptor, [[maybe_unused]] bool si) {
#if defined(O_DIRECT)
        // F_SETFL replaces all the status flags at once, so the present ones are read first and
        // only O_DIRECT changes. A failed read must stop here: -1 taken as flags would have every
        // bit set.
        const int banderas = ::fcntl(descriptor, F_GETFL);
        return banderas != -1 &&
               ::fcntl(descriptor, F_SETFL, si ? banderas | O_DIRECT : banderas & ~O_DIRECT) == 0;
#else
        return false;
#endif
    };
    o.intercambiar = []([[maybe_unused]] int directorio, [[maybe_unused]] const char* temporal,
                        [[maybe_unused]] const char* destino) {
#if defined(RENAME_EXCHANGE)
        return ::renameat2(directorio, temporal, directorio, destino, RENAME_EXCHANGE);
#else
        // A system without the swap is one whose file systems cannot swap.
        errno = ENOSYS;
        return -1;
#endif
    };
    o.renombrar = [](int directorio, const char* temporal, const char* destino) {
        return ::renameat(directorio, temporal, directorio, destino);
    };
}

// getdents64(2) is Linux's, and glibc's since 2.30; its records are those of readdir(3) here.
dirent* leer_entrada(DirectorioEnLectura& d)
{
    // The cast below reads the kernel's dirent64 records as dirent; where the two layouts differ,
    // the build must stop.
    static_assert(sizeof(dirent) == sizeof(dirent64) && offsetof(dirent, d_name) == offsetof(dirent64, d_name));
    if (d.siguiente == d.leidos) {
        ssize_t n;
        do
            n = ::getdents64(d.descriptor, d.memoria, d.capacidad);
        while (n < 0 && errno == EINTR);
        // At the end or on failure the two positions stay equal, so another call asks the kernel
        // again.
        if (n <= 0)
            return nullptr;
        d.siguiente = 0;
        d.leidos = static_cast<std::size_t>(n);
    }
    // The entry lies inside `d.memoria`: the next refill overwrites it, so a name needed for
    // longer must be copied.
    auto* entrada = reinterpret_cast<dirent*>(d.memoria + d.siguiente);
    // Records vary in length. With two of 24 and 32 bytes, `leidos` is 56 and `siguiente` goes 0,
    // 24, 56, where the next call refills.
    d.siguiente += entrada->d_reclen;
    return entrada;
}

} // namespace

const OperacionesDelSistema& operaciones_del_sistema()
{
    // Built once, on the first call, even when several threads arrive together. Members not set
    // here, such as `sustituir` and `antes_de_abrir`, stay empty, and calling an empty one throws.
    static const OperacionesDelSistema reales = [] {
        OperacionesDelSistema o;
        poner_escritura(o);
        o.leer_entrada_de_directorio = leer_entrada;
#if defined(__linux__)
        o.iniciar_io_uring = io_uring_queue_init;
        o.enviar_a_io_uring = io_uring_submit_and_wait;
#endif
        o.lanzar_hilo = [](std::function<void()> trabajo) { return std::jthread(std::move(trabajo)); };
        return o;
    }();
    return reales;
}
