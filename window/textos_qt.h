// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The window's words (textos.h) as the widgets take them.

#include "textos.h"

#include <string_view>

#include <QString>
#include <QStringList>

inline QString texto_qt(std::string_view texto)
{
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

template <std::size_t N>
QStringList lista_qt(const std::array<std::string_view, N>& textos)
{
    QStringList lista;
    for (const std::string_view texto : textos)
        lista << texto_qt(texto);
    return lista;
}
