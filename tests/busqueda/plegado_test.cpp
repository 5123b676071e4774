// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "plegado.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CasoPlegado {
    const char* nombre;
    const char* entrada;
    const char* esperado;
};

// Each source of a folded form, and the characters that must stay as they are. Every row goes
// through `plegado_de` and through `plegar`, whose direct table for two-byte characters must
// agree with it.
TEST(Plegado, CadaCaracterTomaSuMinusculaCompletaPorSiSolo)
{
    const CasoPlegado casos[] = {
        {"latina de dos bytes", "Ñ", "ñ"},
        {"forma especial de dos caracteres", "İ", "i\xCC\x87"},
        {"sigma final", "ς", "σ"},
        {"sigma mayuscula", "Σ", "σ"},
        {"letra de titulo", "ǅ", "ǆ"},
        {"griega de titulo con iota suscrita", "\xE1\xBE\x88" /* U+1F88 */, "\xE1\xBE\x80" /* U+1F80 */},
        {"signo kelvin a ascii", "\xE2\x84\xAA", "k"},
        {"signo ohmio de tres a dos bytes", "\xE2\x84\xA6", "ω"},
        {"cheroqui de dos a tres bytes", "\xE1\x8E\xA0" /* U+13A0 */, "\xEA\xAD\xB0" /* U+AB70 */},
        {"deseret de cuatro bytes", "\xF0\x90\x90\x80" /* U+10400 */, "\xF0\x90\x90\xA8" /* U+10428 */},
        {"eszett mayuscula", "ẞ", "ß"},
        {"eszett se queda", "ß", "ß"},
        {"ligadura sin minuscula propia", "\xEF\xAC\x80" /* U+FB00 */, "\xEF\xAC\x80"},
        {"i sin punto se queda", "ı", "ı"},
        {"sin letra", "€", "€"},
        {"ascii", "Q", "q"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(plegado_de(caso.entrada), caso.esperado);
        std::string plegado;
        plegar(caso.entrada, plegado);
        EXPECT_EQ(plegado, caso.esperado);
    }
}

} // namespace
