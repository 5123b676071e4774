// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the program's icon for Windows, the picture of dibujo_icono.h (the one the window draws
// for itself), as a .ico file with the sizes Explorer asks for. It runs on the build machine, so
// it uses only the standard library.
//
// uso: generar_ico SALIDA.ico

#include "dibujo_icono.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Every number of the format is little-endian, whatever the build machine is.
void poner(std::vector<std::uint8_t>& bytes, std::uint32_t valor, int ancho_bytes)
{
    for (int i = 0; i < ancho_bytes; ++i)
        bytes.push_back(static_cast<std::uint8_t>(valor >> (8 * i)));
}

// One image of the file: a 32-bit bitmap whose header gives twice the height, because the
// 1-bit mask follows the colours, and whose rows go from the bottom up; the mask is all zeros,
// since alpha already says which pixels show.
std::vector<std::uint8_t> imagen(std::uint32_t lado)
{
    const std::vector<dibujo_icono::Argb> pixeles = dibujo_icono::pixeles(static_cast<int>(lado));
    const std::uint32_t fila_mascara = (lado + 31) / 32 * 4;
    std::vector<std::uint8_t> bytes;
    poner(bytes, 40, 4);
    poner(bytes, lado, 4);
    poner(bytes, lado * 2, 4);
    poner(bytes, 1, 2);
    poner(bytes, 32, 2);
    poner(bytes, 0, 4);
    poner(bytes, lado * lado * 4 + fila_mascara * lado, 4);
    for (int i = 0; i < 4; ++i)
        poner(bytes, 0, 4);
    for (std::uint32_t fila = lado; fila-- > 0;) {
        for (std::uint32_t columna = 0; columna < lado; ++columna) {
            // 0xAARRGGBB, little-endian: blue, green, red, alpha, as the bitmap wants them.
            poner(bytes, pixeles[static_cast<std::size_t>(fila) * lado + columna], 4);
        }
    }
    bytes.insert(bytes.end(), fila_mascara * lado, 0);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: generar_ico SALIDA.ico\n");
        return 2;
    }

    const std::uint32_t lados[] = {16, 24, 32, 48, 64, 256};
    const std::uint32_t cantidad = sizeof lados / sizeof lados[0];
    std::vector<std::uint8_t> archivo;
    poner(archivo, 0, 2);
    poner(archivo, 1, 2);
    poner(archivo, cantidad, 2);
    std::vector<std::uint8_t> imagenes;
    std::uint32_t desplazamiento = 6 + 16 * cantidad;
    for (const std::uint32_t lado : lados) {
        const std::vector<std::uint8_t> una = imagen(lado);
        // A side of 256 is written as 0: the field is one byte.
        poner(archivo, lado % 256, 1);
        poner(archivo, lado % 256, 1);
        poner(archivo, 0, 2);
        poner(archivo, 1, 2);
        poner(archivo, 32, 2);
        poner(archivo, static_cast<std::uint32_t>(una.size()), 4);
        poner(archivo, desplazamiento, 4);
        desplazamiento += static_cast<std::uint32_t>(una.size());
        imagenes.insert(imagenes.end(), una.begin(), una.end());
    }
    archivo.insert(archivo.end(), imagenes.begin(), imagenes.end());

    std::ofstream salida(argv[1], std::ios::binary);
    salida.write(reinterpret_cast<const char*>(archivo.data()), static_cast<std::streamsize>(archivo.size()));
    if (!salida.flush()) {
        std::fprintf(stderr, "generar_ico: no se pudo escribir %s\n", argv[1]);
        return 1;
    }
    return 0;
}
