#include "reemplazo.h"

#include <gtest/gtest.h>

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
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(contenido_reemplazado(caso.bytes, Patron(caso.buscar, caso.case_sensitive), caso.reemplazo, "\r\n"),
                  caso.esperado);
    }
}

} // namespace
