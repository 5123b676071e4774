// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Win32 only: what the walk and the rewrite share with the file layer. Paths cross the engine as
// UTF-8 and reach the system as UTF-16.

#include "resultado.h"

#include <string>
#include <string_view>

// `ruta` (UTF-8, "/" or "\" as separators, absolute or relative to the working directory) in the
// long form "\\?\C:\..." or "\\?\UNC\server\share\...", which no 260-character limit applies to.
std::wstring ruta_larga(std::string_view ruta);
std::wstring ruta_larga(std::wstring ruta);

// A name or path between the system's UTF-16 and the engine's bytes, losslessly: `ruta_de`
// writes an unpaired surrogate as the three bytes it would take in UTF-8, and `utf16_de` reads it
// back, so that a file is always opened under its own name.
std::string ruta_de(std::wstring_view utf16);
std::wstring utf16_de(std::string_view ruta);

// What the walk does with an entry of a listing, from its attributes and, for a reparse point,
// its tag (WIN32_FIND_DATAW's dwReserved0): enters a folder, but one that is a link (a symbolic
// link, a junction); examines a file, but one whose content is only in the cloud, which opening
// would download. A cloud provider's folders and files carry reparse points of their own.
enum class EntradaDeListado { entrar, saltar, archivo, solo_en_la_nube };
EntradaDeListado clase_de_entrada(unsigned long atributos, unsigned long etiqueta);

