// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the program's icon for Windows: a square of one colour (the same design the window
// draws for itself), as a .ico file with the sizes Explorer asks for. It runs on the build
// machine, so it uses only the standard library.
//
// uso: generar_ico RRGGBB SALIDA.ico   (the colour in hexadecimal, without "#", which a shell
// would take for the start of a comment)

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Color {
    std::uint8_t rojo, verde, azul;
};

bool leer_color(const std::string& texto, Color& color)
{
    if (texto.size() != 6 || texto.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    const unsigned long valor = std::stoul(texto, nullptr, 16);
    color = {static_cast<std::uint8_t>(valor >> 16), static_cast<std::uint8_t>(valor >> 8),
             static_cast<std::uint8_t>(valor)};
    return true;
}

// Every number of the format is little-endian, whatever the build machine is.
void poner(std::vector<std::uint8_t>& bytes, std::uint32_t valor, int ancho_bytes)
{
    for (int i = 0; i < ancho_bytes; ++i)
        bytes.push_back(static_cast<std::uint8_t>(valor >> (8 * i)));
}

// One image of the file: a 32-bit bitmap whose header gives twice the height, because the
// 1-bit mask follows the colours; the mask is all zeros, since alpha already says opaque.
std::vector<std::uint8_t> imagen(std::uint32_t lado, Color color)
{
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
    for (std::uint32_t i = 0; i < lado * lado; ++i) {
        bytes.push_back(color.azul);
        bytes.push_back(color.verde);
        bytes.push_back(color.rojo);
        bytes.push_back(0xFF);
    }
    bytes.insert(bytes.end(), fila_mascara * lado, 0);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    Color color{};
    if (argc != 3 || !leer_color(argv[1], color)) {
        std::fprintf(stderr, "uso: generar_ico RRGGBB SALIDA.ico\n");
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
        const std::vector<std::uint8_t> una = imagen(lado, color);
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

    std::ofstream salida(argv[2], std::ios::binary);
    salida.write(reinterpret_cast<const char*>(archivo.data()), static_cast<std::streamsize>(archivo.size()));
    if (!salida.flush()) {
        std::fprintf(stderr, "generar_ico: no se pudo escribir %s\n", argv[2]);
        return 1;
    }
    return 0;
}
