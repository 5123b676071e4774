// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The system calls of the engine that can fail, or take long, where a test needs them to: one
// set with the same members on every system, passed in wherever the walk, the batched reading, the
// pass and the rewrite need them, the real ones when none is given. A test starts from a copy of
// `operaciones_del_sistema()` and replaces one member. Each acts as the call it stands for: a
// result of -1 or false leaves the system's error set (errno, or GetLastError() on Windows). A
// member that a system has no use for is empty there.

#include "sistema_archivos.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

struct DirectorioEnLectura;
struct dirent;
struct io_uring;

// What putting a new file in an old one's place with the old one set aside came to (Windows).
enum class Sustitucion : std::uint8_t {
    // Done, the old file then aside.
    con_respaldo,
    // Done on a file system that cannot keep the old file aside: it is gone.
    sin_respaldo,
    // Refused, the system's last error set: the destination is untouched.
    rechazada,
    // Failed half way, the error set: the destination is gone, and the new file, the only copy of
    // the content, must be kept.
    sin_destino,
};

// Starts a thread running the function given.
using LanzarHilo = std::function<std::jthread(std::function<void()>)>;

struct OperacionesDelSistema {
    // The rewrite's calls, each of which can fail half way. The swap, the rename and the copy, the
    // writes past the cache, the early start of a flush and the folders that changed are POSIX's;
    // the replacement that sets the old file aside is Windows'.

    // As write, or WriteFile: the bytes written, or -1.
    std::function<std::int64_t(ManejoNativo archivo, const void* datos, std::size_t largo)> escribir;
    // As fsync, or FlushFileBuffers: the file's content, or a folder's entries, on the device: 0,
    // or -1.
    std::function<int(ManejoNativo archivo)> sincronizar;
    // Closes a file rewritten in place, for the error some file systems give only then: 0, or -1.
    std::function<int(ManejoNativo archivo)> cerrar;
    // Starts the way of a new file's content to the device, before the flush that waits for it.
    std::function<void(ManejoNativo archivo)> empezar_volcado;
    // As copy_file_range from `desde` in `origen` to where `destino` stands, without bringing the
    // bytes into this process: the bytes copied, 0 at the end of `origen`, or -1 (ENOSYS where the
    // system has no such call).
    std::function<std::int64_t(ManejoNativo origen, std::uint64_t desde, ManejoNativo destino, std::size_t largo)>
        copiar;
    // Turns writing the file past the system's cache (O_DIRECT) on or off: false when refused, as
    // a file system without such writes refuses it.
    std::function<bool(ManejoNativo archivo, bool si)> sin_cache;
    // Swaps the files named `temporal` and `destino`, both in `directorio` (`temporal` then names
    // the old file): 0, or -1; EINVAL, ENOSYS or EOPNOTSUPP when the file system cannot swap. A
    // swap fails when the destination vanished meanwhile, where a rename would create it again.
    std::function<int(ManejoNativo directorio, const char* temporal, const char* destino)> intercambiar;
    // Renames `temporal` over `destino`, for a file system that cannot swap: 0, or -1.
    std::function<int(ManejoNativo directorio, const char* temporal, const char* destino)> renombrar;
    // Puts the file at `temporal` in the place of `destino` (all UTF-16, long form, in one
    // directory), keeping the destination's attributes and security, the old file set aside at
    // `respaldo`.
    std::function<Sustitucion(const std::wstring& temporal, const std::wstring& destino, const std::wstring& respaldo)>
        sustituir;
    // When set, takes the folder in which a new file took an old one's place, to flush it later;
    // otherwise it is flushed at once through `sincronizar`.
    std::function<void(ManejoNativo directorio)> carpeta_cambiada;

    // The walk's (POSIX): the next entry of a directory being listed (recorrido.h), "." and ".."
    // included; nothing at the end of the listing, with errno 0, or when it failed, with errno set.
    // A disk fails part-way through a listing only by accident.
    std::function<dirent*(DirectorioEnLectura& directorio)> leer_entrada_de_directorio;

    // The batched reading's (Linux), which an old kernel, a sysctl, a sandbox or a short moment of
    // memory make fail. As io_uring_queue_init(3): 0, or a negative errno.
    std::function<int(unsigned entradas, io_uring* anillo, unsigned flags)> iniciar_io_uring;
    // As io_uring_submit_and_wait(3): how many entries were submitted, or a negative errno when
    // none was.
    std::function<int(io_uring* anillo, unsigned esperar)> enviar_a_io_uring;

    // The pass's. Called, when set, before each file is read to be searched, with its path: the
    // real file systems need no wait, a test makes a slow one.
    std::function<void(const std::string& ruta)> antes_de_abrir;
    // Starts a helper thread. When it throws, the pass goes on with the threads that did start,
    // or fails as a whole when none did, and never waits for one that is not there.
    LanzarHilo lanzar_hilo;
};

// The real system calls.
const OperacionesDelSistema& operaciones_del_sistema();
