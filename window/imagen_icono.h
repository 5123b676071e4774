// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The icon of dibujo_icono.h as a QImage, for the window and for the desktop's icon theme.

#include "dibujo_icono.h"

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <vector>

inline QImage imagen_del_icono(int lado)
{
    const std::vector<dibujo_icono::Argb> pixeles = dibujo_icono::pixeles(lado);
    QImage imagen(lado, lado, QImage::Format_ARGB32);
    for (int fila = 0; fila < lado; ++fila)
        std::copy_n(pixeles.begin() + static_cast<std::ptrdiff_t>(fila) * lado, lado,
                    reinterpret_cast<QRgb*>(imagen.scanLine(fila)));
    return imagen;
}
