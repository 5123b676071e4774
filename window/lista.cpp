// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lista.h"

#include "accesibilidad.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QStyledItemDelegate>

Lista::Lista(QWidget* padre) : QComboBox(padre)
{
    instalar_accesibilidad();
    // Rows drawn as a list's rows, in the style sheet's selection colours; Qt's own rows for this
    // style are menu items, which mark the value with a thin frame or a check mark.
    setItemDelegate(new QStyledItemDelegate(this));
}

void Lista::showPopup()
{
    QComboBox::showPopup();
    // Qt leaves the value as the list's current item, marked by a thin grey frame only; until the
    // pointer moves over the list, nothing shows which entry is the one chosen.
    const QModelIndex actual = model()->index(currentIndex(), modelColumn(), rootModelIndex());
    if (actual.isValid())
        view()->selectionModel()->select(actual, QItemSelectionModel::ClearAndSelect);
}
