// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Rewriting a file safely, as QSaveFile saves one: the new content is written beside the file and
// flushed before it takes the old one's place (a file with several names is overwritten in place,
// its old bytes kept in a journal meanwhile); until then the old bytes stay, and a failure leaves
// them as they were, with nothing beside them. What the file was is kept, and a file that another
// program changed meanwhile is left as that program left it. Many files go in batches whose
// flushes are shared. The rewrite writes exactly the bytes it is given; which bytes change is the
// replacement's (reemplazo.h).

#include "operaciones_del_sistema.h"
#include "resultado.h"
#include "sistema_archivos.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <memory>
#include <string>
#include <vector>

// Where new content goes, in order: the bytes it made, and stretches of the old file it keeps as
// they are, which the system may copy from file to file without this process reading them (a
// large file with a few replacements is mostly such stretches). Each returns false when what it
// was given could not be put.
struct SalidaDeContenido {
    std::function<bool(std::string_view bytes)> escribir;
    // The old file's bytes from `desde`, `largo` of them. Empty where only bytes are taken.
    std::function<bool(std::uint64_t desde, std::uint64_t largo)> conservar;
    // Drops everything handed so far: the content starts again.
    std::function<bool()> reiniciar;
};

// What making a file's new content came to, each outcome saying what the rewrite does next.
struct DesenlaceDelContenido {
    enum class Fin : std::uint8_t {
        // All of it handed to the output: the rewrite goes on.
        hecho,
        // The new bytes are the old ones: the rewrite leaves the file untouched, with its identity
        // and times, and ends with `desenlace` (`sin_cambios` or `solo_dentro_de_caracter`).
        sin_cambios,
        // The file is refused for what it holds: the rewrite ends with `desenlace`, the reason,
        // and what was handed on goes.
        rechazado,
        // A read of the old file failed, with the error number `error`.
        lectura_fallida,
        // The output refused what it was handed; it keeps its own cause.
        salida_fallida,
    };
    Fin fin = Fin::hecho;
    Desenlace desenlace = Desenlace::no_pedida;
    int error = 0;

    static DesenlaceDelContenido hecho() { return {}; }
    static DesenlaceDelContenido sin_cambios(Desenlace nota = Desenlace::sin_cambios)
    {
        return {Fin::sin_cambios, nota};
    }
    static DesenlaceDelContenido rechazado(Desenlace motivo) { return {Fin::rechazado, motivo}; }
    static DesenlaceDelContenido lectura_fallida(int error)
    {
        return {Fin::lectura_fallida, Desenlace::no_pedida, error};
    }
    static DesenlaceDelContenido salida_fallida() { return {Fin::salida_fallida}; }
};

// Makes the new content: reads the old one from `origen` (the file to rewrite, open for reading)
// and hands the new content, in order, to `salida`. May throw std::bad_alloc; the rewrite then
// leaves the old file as it was and lets it through.
using ContenidoNuevo = std::function<DesenlaceDelContenido(ManejoNativo origen, const SalidaDeContenido& salida)>;

// Replaces the whole content of the file at `ruta` (after following links) with what `nuevo`
// makes of it, provided the file is still `esperado`, the one that was searched. Returns `hecha`,
// or why the rewrite did not happen, the old bytes then still there: what `nuevo` ended with when
// it left the file as it was or refused it; `archivo_cambiado` when the file is not `esperado`
// (or another program put a file in its place during the rewrite), `archivo_desaparecido` when
// it or a directory on the way is gone, `solo_lectura` for a file whose mode grants write to
// nobody or on a read-only file system, `sin_permiso`, `disco_lleno`, `memoria_insuficiente`
// when the system ran out, and `error_de_escritura` for any other failure. Never returns
// `no_pedida`. A std::bad_alloc thrown by `nuevo` goes through to the caller, after the old file
// was left as it was.
// Either the whole new content is in place or the old bytes are: a failed write, flush or rename
// never leaves a shortened file, and the temporary files made beside the file (".tesmivar-….tmp")
// are gone when it returns. Only a process killed, or a machine stopped, can leave one behind,
// which a pass never takes for the user's (nombre_temporal.h); where the system makes files
// without a name (Linux), only between the naming of the new file, its content on the device, and
// the swap, and between the swap and the removal of the old file, which the temporary name then
// holds. A file that another program put in the destination's place meanwhile, or wrote, is
// neither overwritten nor removed, and a destination removed meanwhile is not created again. The
// new content reaches the device before it takes the old one's place, and the folder's entry
// after, so that a power cut right after a replace leaves one of the two whole, never an empty file.
// What the file was is kept: a link stays a link and the file it points to is rewritten; mode
// bits (setuid and setgid included), owner, group and, on Linux, the extended attributes (POSIX
// ACLs among them, but a security label the user may not set) stay; a file with several hard
// links is overwritten in place, keeping its inode, once the new content is written beside it
// and the space for it is reserved, its old bytes waiting in a journal beside it until the new
// ones are on the device, so that a rewrite killed half way is undone by the next pass
// (sobrescritura_en_sitio.h, diario.h). A file whose mode lets nobody write it is not rewritten,
// even by a user whom the system would let; nor is a file the user may not write.
Desenlace reescribir_archivo(const std::filesystem::path& ruta, const IdentidadArchivo& esperado,
                             const ContenidoNuevo& nuevo,
                             const OperacionesDelSistema& operaciones = operaciones_del_sistema());

// A rewrite in three steps, so that a pass can flush the new content of many files at once,
// which a device does far faster than one file after another:
//   preparar_reescritura  checks the file and writes its new content into a new file beside it,
//                         its way to the device started; a rewrite that ends there (refused,
//                         failed, bytes unchanged, or made in place) has its outcome already;
//   volcar                flushes the new content to the device, from any thread;
//   sustituir               puts the new file in the old one's place, once the old one is checked to
//                         be still the file searched.
// The old file is untouched before `sustituir`; a rewrite dropped before it removes its new file.
class ReescrituraPreparada {
public:
    struct Aparte;
    explicit ReescrituraPreparada(Desenlace desenlace);
    explicit ReescrituraPreparada(std::unique_ptr<Aparte> aparte);
    ReescrituraPreparada(ReescrituraPreparada&&) noexcept;
    ReescrituraPreparada& operator=(ReescrituraPreparada&&) noexcept;
    ~ReescrituraPreparada();

    // The outcome once the rewrite has ended; empty while its new file waits.
    const std::optional<Desenlace>& desenlace() const { return fin; }
    void volcar();
    // The outcome; when the rewrite had ended already, nothing more is done.
    Desenlace sustituir();

private:
    std::optional<Desenlace> fin;
    std::unique_ptr<Aparte> aparte;
};

// With `solo_aparte`, a file that would be overwritten in place is left as it is, and the outcome
// is `no_pedida`: nothing was made, and the old file is untouched until `sustituir` in every case.
ReescrituraPreparada preparar_reescritura(const std::filesystem::path& ruta, const IdentidadArchivo& esperado,
                                          const ContenidoNuevo& nuevo,
                                          const OperacionesDelSistema& operaciones = operaciones_del_sistema(),
                                          bool solo_aparte = false);

// One of many files to rewrite: where it is, what it was when searched, and its new content; for
// a file whose rewrite was started earlier, what gives that rewrite once it is prepared, or
// nothing when it was not made after all.
struct ArchivoPorReescribir {
    std::filesystem::path ruta;
    IdentidadArchivo esperado;
    ContenidoNuevo nuevo;
    std::function<std::optional<ReescrituraPreparada>()> preparada;
};

// How a rewrite of many files shares its work: the threads that make the new contents (started
// through the operations' `lanzar_hilo`), and what is told as each file ends (from any thread).
struct RepartoDeReescritura {
    unsigned hilos = 1;
    std::function<void(std::size_t i)> terminado;
};

// Rewrites `n` files, `archivo(i)` giving each, as `reescribir_archivo` does, and says what became
// of each, in order. The files go in batches of at most half of `lote_maximo_archivos` files or of
// `lote_maximo_bytes`: each file of a batch is made and its way to the device started, then they
// are flushed from many threads at once, each put in place once its flush is done, while the next
// batch is made; the folders that changed are flushed once each, many at once, at the end. So a
// file's new content is on the device before it takes the old one's place, as for one file, and a
// process killed or a machine stopped leaves at most `lote_maximo_archivos` new files, without
// names where the system makes them so. Memory runs out, or anything else is thrown, while one
// file is made: that file ends with `memoria_insuficiente` or `error_de_escritura`, its old bytes
// in place, and the others go on.
inline constexpr std::size_t lote_maximo_archivos = 1024;
inline constexpr std::uint64_t lote_maximo_bytes = std::uint64_t(32) << 20;
std::vector<Desenlace> reescribir_varios(std::size_t n,
                                         const std::function<ArchivoPorReescribir(std::size_t i)>& archivo,
                                         const RepartoDeReescritura& reparto,
                                         const OperacionesDelSistema& operaciones = operaciones_del_sistema());
