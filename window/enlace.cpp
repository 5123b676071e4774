// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "enlace.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The credits line as a screen reader reads it: a link whose press opens the page.
class AccesibleEnlace : public QAccessibleWidget {
public:
    explicit AccesibleEnlace(Enlace* enlace) : QAccessibleWidget(enlace, QAccessible::Link) {}

    QString text(QAccessible::Text tipo) const override
    {
        if (tipo == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<Enlace*>(widget())->text();
        return QAccessibleWidget::text(tipo);
    }
    QAccessible::State state() const override
    {
        QAccessible::State estado = QAccessibleWidget::state();
        estado.linked = true;
        return estado;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& accion) override
    {
        if (accion == pressAction())
            emit static_cast<Enlace*>(widget())->activado();
        else
            QAccessibleWidget::doAction(accion);
    }
};

QAccessibleInterface* fabrica(const QString& clase, QObject* objeto)
{
    return clase == QLatin1String("Enlace") ? new AccesibleEnlace(static_cast<Enlace*>(objeto)) : nullptr;
}

} // namespace

Enlace::Enlace(const QString& texto, QWidget* padre) : QLabel(texto, padre)
{
    setCursor(Qt::PointingHandCursor);
    // A stop of Tab, like a link on a page.
    setFocusPolicy(Qt::StrongFocus);
    // The first link makes Qt ask for the interface above before its own for a label.
    static const bool accesible = [] {
        QAccessible::installFactory(fabrica);
        return true;
    }();
    (void)accesible;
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
