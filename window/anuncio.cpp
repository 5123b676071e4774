// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "anuncio.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface* fabrica(const QString& clase, QObject* objeto)
{
    return clase == QLatin1String("Anuncio")
               ? new QAccessibleWidget(static_cast<Anuncio*>(objeto), QAccessible::Notification)
               : nullptr;
}

} // namespace

Anuncio::Anuncio(QWidget* padre) : QWidget(padre)
{
    static const bool accesible = [] {
        QAccessible::installFactory(fabrica);
        return true;
    }();
    (void)accesible;
    setFixedSize(0, 0);
    hide();
}

void Anuncio::decir(const QString& texto)
{
    // Qt tells a screen reader that a widget shows only when it goes from hidden to shown.
    hide();
    setAccessibleName(texto);
    show();
}
