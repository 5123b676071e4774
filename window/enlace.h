// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A line of text that acts as a link: a left click, Enter once it has the focus, or the press
// action a screen reader offers all say `activado`.

#include <QLabel>

class Enlace : public QLabel {
    Q_OBJECT

public:
    explicit Enlace(const QString& texto, QWidget* padre = nullptr);

signals:
    void activado();

protected:
    void mousePressEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
};
