// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "colocacion.h"

void colocar(QBoxLayout* disposicion, QWidget* widget, Ajuste ajuste, Margenes m, int posicion)
{
    auto* fila = new QHBoxLayout;
    // Qt takes left, top, right, bottom, while Margenes is declared left, right, top, bottom.
    fila->setContentsMargins(m.izquierda, m.arriba, m.derecha, m.abajo);
    fila->setSpacing(0);
    switch (ajuste) {
    case Ajuste::izquierda:
        fila->addWidget(widget, 0, Qt::AlignLeft);
        break;
    case Ajuste::centrado:
        fila->addWidget(widget, 0, Qt::AlignHCenter);
        break;
    case Ajuste::ancho_completo:
    case Ajuste::llena:
        fila->addWidget(widget);
        break;
    }
    // A negative index appends the row. Only `llena` gives it a stretch factor, which lets it
    // claim spare height.
    disposicion->insertLayout(posicion, fila, ajuste == Ajuste::llena ? 1 : 0);
    // Undoes the hide() of quitar(), so a widget taken out can be placed again.
    widget->show();
}

int fila_de(QBoxLayout* disposicion, QWidget* widget)
{
    for (int i = 0; i < disposicion->count(); ++i) {
        QLayout* fila = disposicion->itemAt(i)->layout();
        // layout() is null for items that are plain widgets or spacers; those are passed over, yet
        // still count in the index.
        if (fila != nullptr && fila->indexOf(widget) >= 0)
            return i;
    }
    return -1;
}

void quitar(QBoxLayout* disposicion, QWidget* widget)
{
    const int i = fila_de(disposicion, widget);
    if (i < 0)
        return;
    // Deleting the row deletes the layout only; the widget belongs to the card.
    delete disposicion->takeAt(i);
    widget->hide();
}
