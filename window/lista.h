// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A read-only list of the form. Opened, it shows its value in the theme's selection, as the
// item under the pointer is shown; a screen reader gets its label as its name and its value as
// its value, as every other control of the form.

#include <QComboBox>

class Lista : public QComboBox {
    Q_OBJECT

public:
    explicit Lista(QWidget* padre = nullptr);

    void showPopup() override;
};
