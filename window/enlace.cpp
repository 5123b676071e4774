// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "enlace.h"

#include "accesibilidad.h"

#include <QKeyEvent>
#include <QMouseEvent>

Enlace::Enlace(const QString& texto, QWidget* padre) : QLabel(texto, padre)
{
    setCursor(Qt::PointingHandCursor);
    // A stop of Tab, like a link on a page.
    setFocusPolicy(Qt::StrongFocus);
    instalar_accesibilidad();
}

void Enlace::mousePressEvent(QMouseEvent* evento)
{
    if (evento->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(evento);
        return;
    }
    emit activado();
}

void Enlace::keyPressEvent(QKeyEvent* evento)
{
    if (evento->key() != Qt::Key_Return && evento->key() != Qt::Key_Enter) {
        QLabel::keyPressEvent(evento);
        return;
    }
    emit activado();
}
