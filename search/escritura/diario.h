// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The journal of a file rewritten in place (a file with several names keeps its inode, so its new
// bytes go over the old ones): a file beside it, named after it (nombre_temporal.h), holding the
// new bytes, then the old ones, then a record of the file they belong to and a check of all of
// it. The rewrite makes it, flushes it, gives it its name and flushes the folder before the first
// byte of the file is overwritten; it removes it, and flushes the folder again, once the new bytes
// are flushed, and holds it locked meanwhile.
//
// So a journal that nobody holds means a rewrite was killed, or the machine stopped, somewhere
// between the two. A later pass trusts it only when it can prove that this program wrote it for
// that file: the check holds, nobody but the file's owner or the user running the pass could have
// written it, and the file is still the one it names. It puts the old bytes back only when the
// file holds exactly what a copy cut short leaves (a stretch of the new bytes, then the old ones),
// so that an edit made since is never undone; a file that holds the whole old or the whole new
// content only loses its journal.

#include "escritura/reescritura.h"
#include "resultado.h"
#include "sistema_archivos.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What a journal's record says: the file's device and node, and the lengths of the new and the
// old content that stand before the record, in that order.
struct RegistroDeDiario {
    std::uint64_t dispositivo = 0;
    std::uint64_t nodo = 0;
    std::uint64_t tamano_nuevo = 0;
    std::uint64_t tamano_viejo = 0;

    friend bool operator==(const RegistroDeDiario&, const RegistroDeDiario&) = default;
};

// Of a fixed length, so that the record is found at the very end of the journal.
inline constexpr std::size_t largo_del_registro = 128;

// The record that ends the journal open as `diario`, whose first `tamano_nuevo + tamano_viejo`
// bytes are written: read back to check them. Nothing when they cannot be read whole.
std::optional<std::string> registro_de_diario(ManejoNativo diario, const RegistroDeDiario& registro);

// The record of the journal open as `diario`, `tamano` bytes long, when its record and its check
// are exactly as this program writes them; nothing for anything else (cut short, changed, or no
// journal at all).
std::optional<RegistroDeDiario> leer_diario(ManejoNativo diario, std::uint64_t tamano);

// What the file open as `archivo` holds, against its journal.
enum class FrenteAlDiario {
    contenido_viejo,
    contenido_nuevo,
    // A stretch of the new bytes, then the old ones (and, past the old end, the zeros of the space
    // reserved): what an overwrite cut short leaves.
    a_medias,
    // Anything else: someone wrote it since.
    cambiado,
    error_de_lectura,
};
FrenteAlDiario comparar_con_diario(ManejoNativo archivo, ManejoNativo diario, const RegistroDeDiario& registro);

// What a trusted journal calls for, the same on every system: `quitar()` removes the journal,
// `restaurar()` writes its old bytes back; each says whether it did.
template <class Quitar, class Restaurar>
Restauracion segun_el_archivo(FrenteAlDiario frente, const Quitar& quitar, const Restaurar& restaurar)
{
    switch (frente) {
    case FrenteAlDiario::contenido_viejo:
    case FrenteAlDiario::contenido_nuevo:
        return quitar() ? Restauracion::quitada : Restauracion::fallida;
    case FrenteAlDiario::a_medias:
        return restaurar() && quitar() ? Restauracion::hecha : Restauracion::fallida;
    case FrenteAlDiario::cambiado:
        return Restauracion::archivo_cambiado;
    case FrenteAlDiario::error_de_lectura:
        break;
    }
    return Restauracion::fallida;
}

// Looks at the journal at `diario` and, when it is this program's, does what it calls for: removes
// it, puts its old bytes back, or leaves it and its file as they are (resultado.h says when).
Restauracion restaurar_desde_diario(const std::filesystem::path& diario,
                                    const OperacionesDelSistema& operaciones = operaciones_del_sistema());

// Removes the file at `temporal`, named as a rewrite's temporary file (nombre_temporal.h), when it
// is provably one that a rewrite cut short left: it has no other name, it is this user's, and no
// rewrite holds it (each holds its own locked, as long as it lives), and it is no journal that
// never got its name. Such a file holds only the new content of a file not yet replaced, or the
// old content of one already replaced. True when removed.
bool quitar_temporal_abandonado(const std::filesystem::path& temporal,
                                const OperacionesDelSistema& operaciones = operaciones_del_sistema());
