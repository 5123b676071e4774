// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Stacking widgets on the card: each widget sits in a row of its own with its margins, so that
// a row can be inserted after a given sibling or taken out without destroying the widget.

#include <QBoxLayout>
#include <QWidget>

enum class Ajuste {
    izquierda,      // natural width against the left edge
    ancho_completo, // stretched between the margins
    centrado,       // natural width, centred
    llena,          // stretched both ways, taking any spare height
};

struct Margenes {
    int izquierda = 0;
    int derecha = 0;
    int arriba = 0;
    int abajo = 0;
};

// Margins as the card's rows give them: one value for the left and the right, which are always the
// same, then the top and the bottom, which seldom are.
constexpr Margenes margenes(int x, int arriba, int abajo) { return {x, x, arriba, abajo}; }

// Places `widget` in `disposicion` in a row of its own, at index `posicion` or at the end.
void colocar(QBoxLayout* disposicion, QWidget* widget, Ajuste ajuste, Margenes m, int posicion = -1);

// Index of the row of `disposicion` that holds `widget`, or -1.
int fila_de(QBoxLayout* disposicion, QWidget* widget);

// Takes the row of `widget` out of `disposicion` and hides the widget, which keeps its state.
void quitar(QBoxLayout* disposicion, QWidget* widget);
