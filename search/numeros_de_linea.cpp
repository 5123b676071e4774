// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "numeros_de_linea.h"

#include <cassert>

namespace {

// Appends ascending line numbers to a byte vector as variable-length gaps from the last number
// held, so both ways of adding must keep `ultimo` current.
void escribir_distancia(std::vector<std::uint8_t>& bytes, std::uint64_t distancia)
{
    while (distancia >= 0x80) {
        // 300 becomes 0xAC 0x02: low seven bits first, high bit set while more follow.
        bytes.push_back(static_cast<std::uint8_t>(distancia | 0x80));
        distancia >>= 7;
    }
    bytes.push_back(static_cast<std::uint8_t>(distancia));
}

} // namespace

void Lineas::push_back(std::uint64_t numero)
{
    assert(cuenta == 0 || numero > ultimo);
    escribir_distancia(bytes, numero - ultimo);
    ultimo = numero;
    ++cuenta;
}

void Lineas::anadir(const Lineas& otras, std::uint64_t desplazamiento)
{
    // With no first gap to read, going on would read past the bytes.
    if (otras.empty())
        return;
    // Only the first distance changes: the rest are between numbers of `otras`.
    const std::uint8_t* resto = otras.bytes.data();
    const std::uint64_t primera = leer_distancia(resto) + desplazamiento;
    assert(cuenta == 0 || primera > ultimo);
    escribir_distancia(bytes, primera - ultimo);
    // Holding 10, adding {2, 5} moved by 10 writes gap 2, then copies gap 3: 12, 15.
    bytes.insert(bytes.end(), resto, otras.bytes.data() + otras.bytes.size());
    cuenta += otras.cuenta;
    ultimo = otras.ultimo + desplazamiento;
}
