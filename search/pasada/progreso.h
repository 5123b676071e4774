// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a pass has done so far, for whoever follows it from another thread, and the way to ask it
// to stop. Plain atomics: the window reads them on a timer while the pass writes them.

#include <atomic>
#include <cstdint>
#include <exception>

struct Estadisticas {
    std::uint64_t archivos_examinados = 0;
    std::uint64_t bytes_leidos = 0;
};

// Counts only grow; they are read while the pass writes them.
struct ProgresoPasada {
    // Files whose search ended or that are known to hold the text, and of them those that hold it,
    // each counted when that is known: a large file's pieces are searched by several threads. A
    // file is counted examined before it is counted with the text, so that, read in that order,
    // no more files hold the text than were examined.
    std::atomic<std::uint64_t> examinados{0};
    std::atomic<std::uint64_t> con_texto{0};
    // The sizes of the files taken up by the search so far, and the bytes of them read so far:
    // with one large file, the only measure that moves.
    std::atomic<std::uint64_t> bytes_por_leer{0};
    std::atomic<std::uint64_t> bytes_leidos{0};
    // Set once the rewrites begin, with how many there are; then the rewrites done so far.
    std::atomic<bool> reescribiendo{false};
    std::atomic<std::uint64_t> por_reescribir{0};
    std::atomic<std::uint64_t> reescritos{0};
    // The sizes of the files to rewrite, and how far their rewrites got, each byte counted once
    // however often it is read. A large file's rewrite may start, and count, while the pass still
    // searches.
    std::atomic<std::uint64_t> bytes_por_reescribir{0};
    std::atomic<std::uint64_t> bytes_reescritos{0};
    // Asks the pass to stop. Heeded only while it searches, when nothing is written yet: once the
    // rewrites have begun, every one of them runs to its end, so that no folder is ever left half
    // replaced.
    std::atomic<bool> detener{false};
};

// Thrown by a pass that stopped because it was asked to, before it rewrote anything.
struct PasadaDetenida : std::exception {
    const char* what() const noexcept override { return "pasada detenida"; }
};
