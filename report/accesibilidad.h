// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a screen reader is told about the report, which Qt knows nothing of: it reads as a
// read-only text box, with its caret, selection, characters, words and rows.

// Makes Qt ask Tesmivar for those; once is enough, more calls do nothing.
void instalar_accesibilidad();
