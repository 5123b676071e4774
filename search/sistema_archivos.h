// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The engine's one door to the operating system for reading: open a file, tell what it is, read
// from it at an offset. Everything above it (the reader, the pass, the replacement) is portable;
// the walk (recorrido) and the rewrite (reescritura) have one implementation per system. POSIX
// lives in sistema_archivos_posix.cpp, Win32 in sistema_archivos_win32.cpp, chosen at build time.
// Paths are strings of bytes: on POSIX the name's own bytes; on Windows the UTF-16 name written as
// UTF-8, an unpaired surrogate included as the three bytes it would take (so that every name
// comes back to the system exactly as it was listed), which become UTF-16 again in the long
// "\\?\" form, so that no limit of 260 characters applies.

#include "resultado.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(_WIN32)
// A Win32 HANDLE, without pulling <windows.h> into every file.
using ManejoNativo = void*;
inline ManejoNativo const manejo_nulo = reinterpret_cast<void*>(static_cast<std::intptr_t>(-1));
#else
using ManejoNativo = int;
inline constexpr ManejoNativo manejo_nulo = -1;
#endif

// One open file or directory. Move-only; the destructor closes it and never throws.
class Descriptor {
public:
    explicit Descriptor(ManejoNativo d = manejo_nulo) noexcept : valor(d) {}
    Descriptor(Descriptor&& otro) noexcept : valor(std::exchange(otro.valor, manejo_nulo)) {}
    Descriptor& operator=(Descriptor&& otro) noexcept
    {
        if (this != &otro) {
            cerrar();
            valor = std::exchange(otro.valor, manejo_nulo);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { cerrar(); }

    ManejoNativo get() const noexcept { return valor; }
    explicit operator bool() const noexcept { return valor != manejo_nulo; }
    // Hands the handle over to the caller, who closes it.
    ManejoNativo soltar() noexcept { return std::exchange(valor, manejo_nulo); }
    // Closes now and says whether that worked: some file systems report a delayed write error
    // only here. True when there was nothing to close.
    bool cerrar() noexcept;

private:
    ManejoNativo valor;
};

// Which file a name led to when it was read, after following links, and what it held then as
// far as the system tells: a file written since has another size or modification time.
struct IdentidadArchivo {
    std::uint64_t dispositivo = 0;
    std::uint64_t nodo = 0;
    std::uint64_t tamano = 0;
    std::int64_t modificado_s = 0;
    std::int64_t modificado_ns = 0;

    friend bool operator==(const IdentidadArchivo&, const IdentidadArchivo&) = default;
};

struct EstadoArchivo {
    // A regular file on disk: not a directory, pipe, device or socket.
    bool regular = false;
    IdentidadArchivo identidad;
    std::uint64_t enlaces = 1;
};

// Whether the name `nombre` is `otro`, or ends with `final`, as the system's file systems compare
// names: exactly on POSIX; on Windows without regard to case, as `CompareStringOrdinal` ignoring
// case does ("SETUP.EXE" ends with ".exe", "Index.html" is "index.html").
bool mismo_nombre(std::string_view nombre, std::string_view otro);
bool nombre_termina_en(std::string_view nombre, std::string_view final);

// `ruta`, a path as the engine keeps it, as the system's own path (on Windows, UTF-16 again).
std::filesystem::path ruta_del_sistema(const std::string& ruta);

// Opens the file at `ruta` for reading, following links, without ever waiting: a name that leads
// to a pipe or a device does not block (it is then not `regular`). Other programs may go on
// reading, writing, renaming or deleting it meanwhile. An empty descriptor on failure.
Descriptor abrir_para_leer(const std::string& ruta);

// Why a file or folder could not be opened or listed, from the system's error number (errno, or
// GetLastError() on Windows).
Ilegible ilegible_por_error(unsigned long error);

// Why a rewrite failed, from the system's error number: a full disk, a read-only file system and
// memory that ran out are the rewrite's own reasons; otherwise the reason a read would give, where
// the two have one (no permission, gone, held by another program), or a write error.
Desenlace reescritura_por_error(unsigned long error);

// The rewrite's reason for a failure that a read would have told as `motivo`: the part of
// `reescritura_por_error` that every system shares.
inline Desenlace reescritura_por_ilegible(Ilegible motivo)
{
    switch (motivo) {
    case Ilegible::sin_permiso:
        return Desenlace::sin_permiso;
    case Ilegible::desaparecido:
        return Desenlace::archivo_desaparecido;
    case Ilegible::en_uso:
        return Desenlace::archivo_en_uso;
    default:
        return Desenlace::error_de_escritura;
    }
}

// The error number of the system's last failed call: errno, or GetLastError() on Windows.
unsigned long ultimo_error_del_sistema();

// Why opening `ruta` just failed, from the system's error of that call; `enlace_roto` for a link
// that leads nowhere or loops. Call right after the failed `abrir_para_leer`.
Ilegible motivo_de_apertura_fallida(const std::string& ruta);

// What the open file `archivo` is; nothing when the system cannot tell.
std::optional<EstadoArchivo> estado_de(ManejoNativo archivo);

// Reads up to `largo` bytes at `desplazamiento` of `archivo` into `destino`. Several threads can
// read one file at once: on POSIX no shared position moves, and on Windows a file opened by
// `abrir_para_leer` is opened for overlapped reads, which the system does not serialise. The bytes read, 0 at the end of
// the file, -1 on a read error (an interrupted call is tried again).
std::int64_t leer_en(ManejoNativo archivo, char* destino, std::size_t largo, std::uint64_t desplazamiento);

// True when `carpeta` is the system's own, where a replace must never run, however the program
// was started in it: on Windows a drive's root or the Windows folder or anything in it; elsewhere
// "/" or the folders of the system's programs and settings (/usr, /etc, /bin, ...) or anything in
// them. The folder is taken as it really is, after any link.
bool carpeta_del_sistema(const std::filesystem::path& carpeta);

// How many processors this process may run on: those its affinity allows (`taskset`, a cpuset),
// fewer when its control group's CPU limit gives it less time than that; at least one.
unsigned procesadores_del_proceso();

// The processor time this process has used so far, every thread's, in the system and out of it,
// counted in steps of `paso_del_tiempo_de_procesador` at most: to tell threads that compute from
// threads that wait.
std::chrono::nanoseconds tiempo_de_procesador();
extern const std::chrono::nanoseconds paso_del_tiempo_de_procesador;

// Readies the allocator for threads that each allocate as they go, before they start: where each
// thread's heap is made writable a page at a time (glibc), every step holds the map of the whole
// process's memory, and every other thread with it.
void preparar_memoria_para_hilos();

// How many files this process may hold open at once, raised first as far as the system lets it:
// a rewrite of many files holds a batch of them open.
std::size_t archivos_abiertos_permitidos();

// Reads many small files whole, entering the system a few times per batch instead of several
// times per file (on Linux, io_uring). Each file is opened without following a link, stated and,
// when small, read whole, as the ordinary reading above would read it. A larger regular file is
// handed over open; any other (a link, a file that changed, any error) is left to the ordinary
// reading, which then decides what it is: the two ways give the same result.
class LectorPorLotes {
public:
    // What one file of a batch gave.
    struct Lectura {
        // True when the file is a regular file and `contenido` is all of it.
        bool completa = false;
        // Set for a regular file: read whole, or `abierto`. Its size alone from a reader
        // `sin_estado`.
        EstadoArchivo estado;
        // Valid until the next call to `leer`.
        std::string_view contenido;
        // A regular file too large to be read in the batch, open for the ordinary reading.
        Descriptor abierto;
    };

    // One file to read: its full path, and whether a read of it that gives fewer bytes than asked
    // has reached its end, unless it stopped at a page's edge (`ArchivoEncontrado`).
    struct Pedido {
        const std::string* ruta = nullptr;
        bool lectura_corta_es_el_final = false;
    };

    virtual ~LectorPorLotes() = default;
    // The most files one call takes.
    virtual std::size_t capacidad() const = 0;
    // One reading per file asked for, in order; at most `capacidad()` files.
    virtual void leer(const std::vector<Pedido>& pedidos, std::vector<Lectura>& lecturas) = 0;
};

// The system's calls that can fail on demand (operaciones_del_sistema.h).
struct OperacionesDelSistema;
const OperacionesDelSistema& operaciones_del_sistema();

// A reader for this thread, or nothing where the system offers none or refuses it now (an old
// kernel, io_uring disabled or blocked by a sandbox): the caller then reads file by file. With
// `sin_estado`, for a pass that rewrites nothing, a small file may come whole with its size
// alone for its state, and a large one is never handed over open. The reader enters the system
// through `operaciones`, which outlive it.
std::unique_ptr<LectorPorLotes> crear_lector_por_lotes(bool sin_estado = false,
                                                       const OperacionesDelSistema& operaciones = operaciones_del_sistema());
