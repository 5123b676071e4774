// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reemplazo.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct CasoReemplazo {
    const char* nombre;
    std::string bytes;
    const char* buscar;
    bool case_sensitive;
    const char* reemplazo;
    std::string esperado;
};

TEST(Reemplazo, ReemplazaDeIzquierdaADerechaSinSolaparNiReexaminar)
{
    const CasoReemplazo casos[] = {
        {"sin mayusculas", "ABC aBc abc", "abc", false, "XyZ", "XyZ XyZ XyZ"},
        {"sensible", "ABC aBc abc", "abc", true, "XyZ", "ABC aBc XyZ"},
        {"texto vacio borra", "a-b-c", "-", true, "", "abc"},
        {"no reexamina lo insertado", "hola", "hola", true, "hola hola", "hola hola"},
        {"sin solapar", "aaaaa", "aa", true, "b", "bba"},
        {"barras y dolares literales", "x", "x", true, "\\1 $0 $& \\n", "\\1 $0 $& \\n"},
        {"acentos sin mayusculas", "ÑANDÚ ñandú", "ñandú", false, "ave", "ave ave"},
        {"sigma en sus tres formas", "ΣΑΣ σας", "σ", false, "s", "sΑs sαs"},
        {"i con punto entera", "xİy", "İ", false, "I", "xIy"},
        {"i no parte la i con punto", "xİy", "i", false, "I", "xİy"},
        {"el mismo texto", "uno\ndos", "uno", true, "uno", "uno\ndos"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(contenido_reemplazado(caso.bytes, Patron(caso.buscar, caso.case_sensitive), caso.reemplazo, "\n"),
                  caso.esperado);
    }
}

TEST(Reemplazo, UnTextoValidoVuelveConElSeparadorDeLaPlataforma)
{
    const Patron patron("b", true);
    EXPECT_EQ(contenido_reemplazado("a\r\nb\rc\n", patron, "x", "\n"), "a\nx\nc\n");
    EXPECT_EQ(contenido_reemplazado("a\r\nb\rc\n", patron, "x", "\r\n"), "a\r\nx\r\nc\r\n");
    EXPECT_EQ(contenido_reemplazado("\xEF\xBB\xBF" "b\n", patron, "x", "\n"), "\xEF\xBB\xBF" "x\n");
}

TEST(Reemplazo, UnArchivoQueNoEsUtf8SeReescribeByteAByte)
{
    const CasoReemplazo casos[] = {
        {"un byte latin1", "\xE9", "a", true, "o", "\xE9"},
        {"latin1 y finales de linea", "caf\xE9 hola\r\nhola\rhola\n", "hola", true, "adiós",
         "caf\xE9 adiós\r\nadiós\radiós\n"},
        {"bytes NUL", std::string("a\0hola\r\n\0", 9), "HOLA", false, "x", std::string("a\0x\r\n\0", 6)},
        {"ocurrencia interrumpida", "ho\xFFla hola", "hola", true, "X", "ho\xFFla X"},
        {"fin de linea dentro de la ocurrencia", "a\xFF fin\r\nfin\n", "fin\n", true, "F", "a\xFF FF"},
        // "\r\xFF\n" is one line end, as the search reads it: the dropped byte interrupts it.
        {"fin de linea con un byte perdido dentro", "a\xFF fin\r\xFF\nfin\n", "fin\n", true, "F",
         "a\xFF fin\r\xFF\nF"},
        {"fin de linea con una secuencia cortada dentro", "hola\r\xE2\x82\nhola\n", "hola\n", true, "X",
         "hola\r\xE2\x82\nX"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(contenido_reemplazado(caso.bytes, Patron(caso.buscar, caso.case_sensitive), caso.reemplazo, "\r\n"),
                  caso.esperado);
    }
}

// What the replacement holds back at the end of a piece must not change the result: the same
// bytes cut into tiny pieces give what the whole buffer gives.
TEST(Reemplazo, PorTrozosDaLoMismoQueDeUnaVez)
{
    const CasoReemplazo casos[] = {
        {"CR en el borde", "ab\r\ncd\rhola\r\nhola\r", "hola", true, "X", "ab\ncd\nX\nX\n"},
        {"secuencia UTF-8 partida", "ñandú ÑANDÚ ñ", "ñandú", false, "X", "X X ñ"},
        {"ocurrencia a caballo del borde", "xxxxxxxhola mundoxx hola mundo", "hola mundo", true, "X", "xxxxxxxXxx X"},
        {"texto con salto de linea", "uno\r\ndos\nuno\rdos", "uno\ndos", true, "X", "X\nX"},
        {"i con punto sin mayusculas", "x\xC4\xB0y xi\xCC\x87y XİY", "İ", false, "I", "xIy xIy XIY"},
        {"eszett sin mayusculas", "STRASSE straße ẞ", "ß", false, "X", "STRASSE straXe X"},
        {"sigma sin mayusculas", "ΣΑΣ σας", "σ", false, "s", "sΑs sαs"},
        {"byte suelto entre CR y LF", "hola\r\xFF\nhola\n", "hola", true, "X", "X\r\xFF\nX\n"},
        {"fin de linea con byte perdido dentro", "a\xFF fin\r\xFF\nfin\n", "fin\n", true, "F",
         "a\xFF fin\r\xFF\nF"},
        {"i con punto en un archivo latin1", "\xFF x\xC4\xB0y", "İ", false, "I", "\xFF xIy"},
        {"ocurrencia interrumpida", "ho\xFFla hola", "hola", true, "X", "ho\xFFla X"},
        {"una interrumpida se come la siguiente", "ab\xFF" "abab", "bab", true, "X", "ab\xFF" "abab"},
        {"larga racha de bytes perdidos", "a" + std::string(50, '\xFF') + "b ab", "ab", true, "X",
         "a" + std::string(50, '\xFF') + "b X"},
        {"bytes NUL", std::string("a\0hola\r\n\0", 9), "HOLA", false, "x", std::string("a\0x\r\n\0", 6)},
        {"CR al final de un archivo latin1", "\xFFhola\r", "hola\n", true, "X", "\xFFX"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const Patron patron(caso.buscar, caso.case_sensitive);
        EXPECT_EQ(contenido_reemplazado(caso.bytes, patron, caso.reemplazo, "\n"), caso.esperado);
        for (const std::size_t trozo : {1, 2, 3, 7}) {
            SCOPED_TRACE(trozo);
            const std::string_view bytes = caso.bytes;
            ExamenDeTexto examen;
            for (std::size_t i = 0; i < bytes.size(); i += trozo)
                examen.agregar(bytes.substr(i, trozo));
            ReemplazoEnCurso en_curso(patron, caso.reemplazo, examen.es_texto(), "\n");
            std::string salida;
            for (std::size_t i = 0; i < bytes.size(); i += trozo)
                en_curso.agregar(bytes.substr(i, trozo), salida);
            en_curso.terminar(salida);
            EXPECT_EQ(salida, caso.esperado);
        }
    }
}

} // namespace
