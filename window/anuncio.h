// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A notification that takes no room on screen: each `decir` shows it anew with the text as its
// name, and a screen reader says it as it shows. Orca 43 says nothing for a changed description
// from Qt 6.4, whose event carries the control instead of its new text.

#include <QWidget>

class Anuncio : public QWidget {
    Q_OBJECT

public:
    explicit Anuncio(QWidget* padre);

    void decir(const QString& texto);
};
