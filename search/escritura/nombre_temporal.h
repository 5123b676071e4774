// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The names a rewrite gives the files it makes beside the file it rewrites.
//   ".tesmivar-", sixteen hexadecimal digits, "-", a count, ".tmp" (a name no other rewrite of
//   this or another process uses), and on Windows the old file set aside under that name and
//   ".viejo": new content, or old content about to go. A pass never examines a name of exactly
//   this form, even one left behind by a rewrite that was killed;
//   the file's own name and ".tesmivar-diario", or, when a file of someone else's has that name,
//   "-2" to "-9" after it: the journal of a file rewritten in place (diario.h). A pass examines a
//   file of such a name like any other unless it proves to be a journal of this program's.

#include <optional>
#include <string>
#include <string_view>

// A new name of the first form, different at each call, from any thread.
std::string nombre_temporal();

// The journal's name for the file named `nombre` (the name alone). A name so long that this one is
// too long for the system cannot have a journal: the system refuses to make it, and the file is
// not rewritten in place.
// `intento` counts the names already taken, below `intentos_de_nombre_de_diario`.
inline constexpr unsigned intentos_de_nombre_de_diario = 9;
std::string nombre_de_diario(std::string_view nombre, unsigned intento = 0);
// The name of the file whose journal `diario` would be; nothing when `diario` has no journal's name.
std::optional<std::string_view> archivo_del_diario(std::string_view diario);

// Where a file that another program put in the place of `nombre` is set aside when it cannot go
// back: `nombre` and ".tesmivar-otro", a file like any other.
std::string nombre_apartado(std::string_view nombre);

// True when `nombre` (a name alone, not a path) has one of these forms.
bool es_nombre_temporal(std::string_view nombre);
