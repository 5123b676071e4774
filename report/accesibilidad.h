// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a screen reader is told about the window's own widgets, which Qt knows nothing of: the
// report reads as a read-only text box, with its caret, selection, characters, words and rows;
// the credits line reads as a link that can be pressed; each list of the form reads with its
// label as its name.

// Makes Qt ask Tesmivar for those; once is enough, more calls do nothing.
void instalar_accesibilidad();
