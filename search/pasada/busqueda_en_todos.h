// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The searching half of a pass: helper threads list the tree's directories and search the files
// already listed, each file's result in its own slot, so that the order is the walk's whatever
// thread finished first. A large file is cut into pieces that idle threads take over. Nothing
// here writes to any file but the journals and leftovers of a rewrite cut short.

#include "coincidencia.h"
#include "pasada/cola_de_examenes.h"
#include "pasada/pasada.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>

// Every file the walk lists for `criterios`, searched for `patron`, in walk order, with the
// folders that could not be listed and what was put back of a rewrite cut short. Throws
// `PasadaDetenida` when asked to stop, and what ends the pass as a whole. `hallado`, when set, is
// called from a searching thread as soon as a part of a file is found to hold the text, once per
// file, while the rest of it may still be searched.
ExamenesEnOrden buscar_en_todos(const Criterios& criterios, const Patron& patron, const EntornoPasada& entorno,
                                std::atomic<std::uint64_t>& bytes_leidos,
                                const std::function<void(const Examen&)>& hallado = nullptr);
