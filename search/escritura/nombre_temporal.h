// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The names a rewrite gives the files it makes beside the file it rewrites. They are the tool's
// own companion files: a pass never examines a name of these forms, even one left behind by a
// rewrite that was killed.
//   ".tesmivar-", a number no other rewrite of this or another process uses, ".tmp", and on
//   Windows the old file set aside under that name and ".viejo": new content, or old content
//   about to go;
//   the file's own name and ".tesmivar-diario": the journal of a file rewritten in place, its old
//   bytes kept while the new ones are written over them (diario.h).

#include <optional>
#include <string>
#include <string_view>

// A new name of the first form, different at each call, from any thread.
std::string nombre_temporal();

// The journal's name for the file named `nombre` (the name alone). A name so long that this one is
// too long for the system cannot have a journal: the system refuses to make it, and the file is
// not rewritten in place.
std::string nombre_de_diario(std::string_view nombre);
// The name of the file whose journal is `diario`; nothing when `diario` is no journal's name.
std::optional<std::string_view> archivo_del_diario(std::string_view diario);

// True when `nombre` (a name alone, not a path) has one of these forms.
bool es_nombre_temporal(std::string_view nombre);
