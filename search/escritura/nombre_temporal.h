// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The names a rewrite gives the files it makes beside the file it rewrites: ".tesmivar-", a
// number no other rewrite of this or another process uses, ".tmp", and on Windows the old file
// set aside under that name and ".viejo". They are the tool's own companion files: a pass never
// examines a name of this form, even one left behind by a rewrite that was killed.

#include <string>
#include <string_view>

// A new name of that form, different at each call, from any thread.
std::string nombre_temporal();

// True when `nombre` (a name alone, not a path) has that form.
bool es_nombre_temporal(std::string_view nombre);
