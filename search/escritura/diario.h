// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The journal of a file rewritten in place (a file with several names keeps its inode, so its new
// bytes go over the old ones): a file beside it, named after it (nombre_temporal.h), holding the
// old bytes and, after them, a record of the file they belong to. The rewrite makes it, flushes it
// and only then gives it its name, before the first old byte is overwritten; it removes it once
// the new bytes are flushed, and holds it locked meanwhile. So a journal that nobody holds means
// a rewrite was killed, or the machine stopped, somewhere between the two: the file may hold any
// mix of old and new bytes, and the journal all of the old ones.

#include "sistema_archivos.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The record that ends a journal, of a fixed length: the file's device, node and old size.
inline constexpr std::size_t largo_del_registro = 96;
std::string registro_de_diario(const IdentidadArchivo& archivo);
// The file's device, node and old size (the rest left empty) from a journal's last
// `largo_del_registro` bytes; nothing when they are no record.
std::optional<IdentidadArchivo> leer_registro_de_diario(std::string_view ultimos);

enum class Restauracion {
    // Not done, and nothing to tell: another rewrite holds the journal, it is no journal of ours, or
    // its file has been replaced since (a file that is not the one whose bytes it holds).
    ninguna,
    // The old bytes are back in the file, flushed, and the journal is gone.
    hecha,
    // They could not be written back: the journal stays, for a later pass.
    fallida,
};

// Puts the old bytes kept in the journal at `diario` back into its file, beside it, when no
// rewrite holds the journal any more.
Restauracion restaurar_desde_diario(const std::filesystem::path& diario);
