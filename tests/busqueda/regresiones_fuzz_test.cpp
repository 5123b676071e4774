// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Every input kept from fuzzing (the seeds and any crash found) runs again with each test run.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo);

TEST(RegresionesFuzz, CadaEntradaGuardadaPasaLasComprobaciones)
{
    int entradas = 0;
    for (const auto& e : std::filesystem::directory_iterator(TESMIVAR_CORPUS_FUZZ)) {
        SCOPED_TRACE(e.path().filename().string());
        std::ifstream f(e.path(), std::ios::binary);
        const std::string datos((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The target aborts when the engine and the model disagree.
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(datos.data()), datos.size());
        ++entradas;
    }
    EXPECT_GT(entradas, 0);
}
