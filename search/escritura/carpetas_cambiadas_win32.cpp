// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows only: no folder waits to be flushed at the end of a rewrite of many files.

#include "escritura/pasos_de_reescritura.h"

// Windows puts a file in place with ReplaceFile or a move written through: there is no folder to
// flush after it.
struct CarpetasCambiadas::Datos {};
CarpetasCambiadas::CarpetasCambiadas(OperacionesDelSistema&, Repartir) {}
CarpetasCambiadas::~CarpetasCambiadas() = default;
void CarpetasCambiadas::volcar() {}
