// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "numeros_de_linea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

std::vector<std::uint64_t> en_vector(const Lineas& l) { return {l.begin(), l.end()}; }

} // namespace

// Every gap reads back as written, across each width of its encoding, and a file's pieces joined
// with their offsets give the numbers of the whole file.
TEST(Lineas, GuardaYDevuelveCadaNumeroYUneLosTrozos)
{
    constexpr std::uint64_t maximo = std::numeric_limits<std::uint64_t>::max();
    const std::vector<std::vector<std::uint64_t>> casos = {
        {},
        {1},
        {1, 2, 3, 4},
        {127, 128, 129, 256, 16383 + 256, 16384 + 16383 + 256},
        {5, (std::uint64_t{1} << 28) + 5, (std::uint64_t{1} << 35)},
        {maximo - 1, maximo},
    };
    for (const auto& numeros : casos) {
        const Lineas lineas(numeros.begin(), numeros.end());
        EXPECT_EQ(en_vector(lineas), numeros);
        EXPECT_EQ(lineas.size(), numeros.size());
        if (!numeros.empty()) {
            EXPECT_EQ(lineas.back(), numeros.back());
        }
    }

    // Pieces numbered from their own first line, as the search numbers them.
    Lineas unidas;
    unidas.anadir(Lineas{2, 9}, 0);
    unidas.anadir(Lineas{}, 10);
    unidas.anadir(Lineas{1, 300}, 10);
    unidas.anadir(Lineas{1}, 400);
    EXPECT_EQ(unidas, (Lineas{2, 9, 11, 310, 401}));
    EXPECT_NE(unidas, (Lineas{2, 9, 11, 310, 402}));
}

// A file in which every line holds the text keeps about a byte per line, not eight.
TEST(Lineas, LineasSeguidasOcupanUnByteCadaUna)
{
    Lineas lineas;
    for (std::uint64_t n = 1; n <= 1'000'000; ++n)
        lineas.push_back(n);
    lineas.ajustar();
    EXPECT_EQ(lineas.memoria(), 1'000'000u);
}
