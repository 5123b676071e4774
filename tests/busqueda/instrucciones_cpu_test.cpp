// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "instrucciones_cpu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace {

// What TESMIVAR_PRUEBAS_INSTRUCCIONES asks for ("escalar", "sse2" or "avx2"); the processor's
// widest when it is unset. A name it does not know fails the run rather than test the widest
// unseen.
InstruccionesCpu pedidas()
{
    const char* valor = std::getenv("TESMIVAR_PRUEBAS_INSTRUCCIONES");
    if (valor == nullptr)
        return instrucciones_del_procesador();
    for (const auto& [nombre, instrucciones] : {std::pair{"escalar", InstruccionesCpu::escalar},
                                                std::pair{"sse2", InstruccionesCpu::sse2},
                                                std::pair{"avx2", InstruccionesCpu::avx2}})
        if (std::string_view(valor) == nombre)
            return instrucciones;
    ADD_FAILURE() << "TESMIVAR_PRUEBAS_INSTRUCCIONES=" << valor << ": se espera escalar, sse2 o avx2";
    return instrucciones_del_procesador();
}

// With TESMIVAR_PRUEBAS_INSTRUCCIONES set, the whole program runs with those instructions, so
// that every test also tries the narrower forms of the vector loops.
class InstruccionesPedidas : public ::testing::Environment {
public:
    void SetUp() override { usar_instrucciones(pedidas()); }
};
[[maybe_unused]] ::testing::Environment* const instrucciones_pedidas =
    ::testing::AddGlobalTestEnvironment(new InstruccionesPedidas);

// The loops take what the run asked for, never more than the processor has; without a request,
// its widest.
TEST(Instrucciones, LasQuePideLaPruebaSonLasQueUsaElMotor)
{
    EXPECT_EQ(instrucciones_en_uso(), std::min(pedidas(), instrucciones_del_procesador()));
}

} // namespace
