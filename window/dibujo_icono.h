// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Tesmivar's icon, drawn here once for every place it shows: the window's own icon (icono.cpp),
// the desktop's icon theme (linux/generar_icono.cpp) and the Windows program file
// (windows/generar_ico.cpp). Only the standard library: the Windows icon is drawn at build time
// by a tool of the build machine, which cannot link the Qt being built for Windows.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dibujo_icono {

// A colour as 0xAARRGGBB, the layout of QImage::Format_ARGB32.
using Argb = std::uint32_t;

inline constexpr Argb azul = 0xFF0078FB;

// The picture is made of rectangles of opaque colours, on a square of `lienzo` units a side, each
// painted over the ones before; the pixels they leave uncovered are transparent.
inline constexpr int lienzo = 256;

struct Rectangulo {
    int x, y, ancho, alto;
    Argb color;
};

// The mark: a plain blue square.
inline const std::vector<Rectangulo>& figura()
{
    static const std::vector<Rectangulo> rectangulos = {{0, 0, lienzo, lienzo, azul}};
    return rectangulos;
}

// The icon at `lado` pixels a side, row by row from the top. A pixel takes the colour of the
// last rectangle that holds its centre, so every size is cut from the same picture.
inline std::vector<Argb> pixeles(int lado)
{
    std::vector<Argb> imagen(static_cast<std::size_t>(lado) * static_cast<std::size_t>(lado), 0);
    for (int fila = 0; fila < lado; ++fila) {
        for (int columna = 0; columna < lado; ++columna) {
            // The centre, in units of the canvas times 2 * lado, to stay in integers.
            const long cx = (2L * columna + 1) * lienzo;
            const long cy = (2L * fila + 1) * lienzo;
            for (const Rectangulo& r : figura()) {
                const long escala = 2L * lado;
                if (cx >= r.x * escala && cx < (r.x + r.ancho) * escala && cy >= r.y * escala &&
                    cy < (r.y + r.alto) * escala)
                    imagen[static_cast<std::size_t>(fila) * lado + columna] = r.color;
            }
        }
    }
    return imagen;
}

// The same picture as SVG, for the sizes no PNG was drawn for.
inline std::string svg()
{
    char linea[160];
    std::snprintf(linea, sizeof linea,
                  R"(<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">)", lienzo,
                  lienzo, lienzo, lienzo);
    std::string texto = std::string(linea) + "\n";
    for (const Rectangulo& r : figura()) {
        std::snprintf(linea, sizeof linea, R"(  <rect x="%d" y="%d" width="%d" height="%d" fill="#%06X"/>)", r.x,
                      r.y, r.ancho, r.alto, static_cast<unsigned>(r.color & 0xFFFFFF));
        texto += std::string(linea) + "\n";
    }
    return texto + "</svg>\n";
}

} // namespace dibujo_icono
