#pragma once

// Rewriting a file safely. A rewrite either puts the whole new content in place or leaves the
// old bytes on disk and creates nothing: a failed write (full disk, write error), a refused
// rename or a vanished file never leaves a shortened file or a stray temporary one behind.
// What the file was is kept: a link stays a link and the file it points to is rewritten; mode
// bits (setuid and setgid included), owner and group stay; a file with several hard links is
// rewritten in place, keeping its inode, after the space for the new content is reserved.
// A file the user may not write is not rewritten, even where the directory would allow it.
//
// Policy for bytes that do not decode: the rewrite writes exactly the bytes it is given; the
// decision of which bytes change is `contenido_reemplazado`'s (replacement), which keeps every
// byte of a file that is not valid UTF-8 but those of the replaced occurrences.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include <sys/types.h>

// The system calls a rewrite makes that can fail half way, replaceable so that tests can make
// them fail on demand.
struct OperacionesEscritura {
    std::function<ssize_t(int descriptor, const void* datos, std::size_t largo)> escribir;
    // Puts the file named `temporal` in the place of `destino`, both in `directorio`: 1 when
    // the two were swapped (`temporal` then names the old file), 0 when renamed over, -1 when
    // refused. The real one swaps, so that a destination gone meanwhile is not created again.
    std::function<int(int directorio, const char* temporal, const char* destino)> colocar;
};

// The real system calls.
const OperacionesEscritura& operaciones_del_sistema();

// Replaces the whole content of the file at `ruta` (after following links) with `nuevo`.
// `anterior` is what the caller read from it: an in-place rewrite that fails after it began
// writes it back. Returns false when the rewrite did not happen; the old bytes are then still there.
bool reescribir_archivo(const std::filesystem::path& ruta, std::string_view anterior,
                                                   std::string_view nuevo,
                                                   const OperacionesEscritura& operaciones = operaciones_del_sistema());
