// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/reemplazo.h"

#include "modelo_referencia.h"
#include "reemplazo_por_trozos.h"
#include "utf16_de_prueba.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

struct CasoReemplazo {
    const char* nombre;
    std::string bytes;
    const char* buscar;
    bool case_sensitive;
    const char* reemplazo;
    std::optional<std::string> esperado;
};

// Checks each case whole, and fed in tiny pieces, with and without the stretches it keeps handed
// off: what the replacement holds back at the end of a piece must change neither the bytes it
// makes nor whether it refuses them.
void comprobar(const CasoReemplazo& caso)
{
    SCOPED_TRACE(caso.nombre);
    const Patron patron(caso.buscar, caso.case_sensitive);
    EXPECT_EQ(contenido_reemplazado(caso.bytes, patron, caso.reemplazo), caso.esperado);
    for (const std::size_t trozo : {1, 2, 3, 7}) {
        SCOPED_TRACE(trozo);
        const std::string_view bytes = caso.bytes;
        ExamenDeCodificacion examen;
        for (std::size_t i = 0; i < bytes.size(); i += trozo)
            examen.agregar(bytes.substr(i, trozo));
        EXPECT_EQ(reemplazo_por_trozos(patron, caso.reemplazo, examen.veredicto(), bytes, trozo), caso.esperado);
        EXPECT_EQ(reemplazo_por_trozos(patron, caso.reemplazo, examen.veredicto(), bytes, trozo, 1), caso.esperado);
    }
}

// Read again, a replaced file says the old text with each occurrence replaced, character for
// character, or it is refused for its neighbours: where a CR and an LF would meet, in any
// encoding, or two unpaired surrogates of UTF-16; where the first bytes of a file without a mark,
// a U+FEFF of its text or "ÿþ" of a Windows-1252 page, would make one; and where the new bytes of
// a page read as Windows-1252 would join a neighbour into another character.
// Long: one table, so that the joins of every encoding read side by side.
TEST(Reemplazo, LosVecinosDeCadaOcurrenciaSeLeenIgualDespues)
{
    const std::optional<std::string> rechazado;
    const CasoReemplazo casos[] = {
        // Windows-1252 (the E9 makes the page legacy), occurrence between high bytes.
        {"comilla tras e con tilde", "\xE9\x93" "CAFE\x94", "CAFE", true, "CAF\xC3\x89", rechazado},
        {"euro tras un inicio suelto", "\xE9\xC3" "X", "X", true, "\xE2\x82\xAC", rechazado},
        {"vacio une inicio y continuacion", "\xE9\xC3" "X\xA9", "X", true, "", rechazado},
        {"vacio une tres bytes", "\xE9\xE2" "X\x82" "Y\xAC", "X", true, "", "\xE9\xE2\x82Y\xAC"},
        {"vacio une tres bytes en dos ocurrencias", "\xE9\xE2" "X\x82" "X\xAC", "X", true, "", rechazado},
        {"ascii entre altos", "\xE9\xC3" "X\xA9", "X", true, "y", "\xE9\xC3y\xA9"},
        {"no ascii entre ascii", "\xE9 X ", "X", true, "\xC3\xB1", "\xE9 \xF1 "},
        {"no ascii tras continuacion", "\xE9\xA9" "X", "X", true, "\xC3\xB1", "\xE9\xA9\xF1"},
        {"no ascii ante continuacion", "\xE9X\xA9", "X", true, "\xC3\xB1", "\xE9\xF1\xA9"},
        {"comilla baja tras inicio de tres", "\xE9\xE2" "X", "X", true, "\xE2\x80\x9A", "\xE9\xE2\x82"},
        {"comilla baja ante continuacion", "\xE9\xE2" "X\xAC", "X", true, "\xE2\x80\x9A", rechazado},
        {"las dos formas de una letra", "\xE9\xC3\xA9", "\xC3\xA9", true, "e", "ee"},
        // A CR and an LF meet at an edge of the replacement, or across an empty one.
        {"vacio entre cr y lf, utf8", "uno\rAGUJA\ndos\n", "AGUJA", true, "", rechazado},
        {"vacio entre cr y lf, windows-1252", "\xE9\rX\n", "X", true, "", rechazado},
        {"vacio entre cr y lf, utf16 le", utf16(u"uno\rX\ndos"), "X", true, "", rechazado},
        {"vacio entre cr y lf, utf16 be", utf16(u"uno\rX\ndos", true), "X", true, "", rechazado},
        {"dos vacios seguidos entre cr y lf, utf8", "a\rXX\nb", "X", true, "", rechazado},
        {"cr antes de un lf nuevo, windows-1252", "\xE9\rX", "X", true, "\nb", rechazado},
        {"cr antes de un lf nuevo, utf8", "\xC3\xA9\rX", "X", true, "\nb", rechazado},
        {"cr antes de un lf nuevo, utf16 le", utf16(u"a\rX"), "X", true, "\nb", rechazado},
        {"lf tras un cr nuevo, utf8", "aX\nb", "X", true, "\r", rechazado},
        {"lf tras un cr nuevo, windows-1252", "\xE9X\nb", "X", true, "y\r", rechazado},
        {"lf tras un cr nuevo, utf16 be", utf16(u"aX\nb", true), "X", true, "y\r", rechazado},
        {"cr y lf de dos reemplazos seguidos, utf8", "XX", "X", true, "\nb\r", rechazado},
        {"fin de linea sin vecino que unir, utf8", "a X b", "X", true, "\r\n", "a \r\n b"},
        {"vacio entre lf y cr, utf8", "a\nX\rb", "X", true, "", "a\n\rb"},
        {"vacio entre lf y cr, utf16 le", utf16(u"a\nX\rb"), "X", true, "", utf16(u"a\n\rb")},
        // The first bytes of a file without a mark must not make one.
        {"u+feff que pasaria a marca, utf8", "X\xEF\xBB\xBFX", "X", true, "", rechazado},
        {"reemplazo que empieza por u+feff al inicio, utf8", "Xa", "X", true, "\xEF\xBB\xBF" "b", rechazado},
        {"u+feff que pasaria a marca, windows-1252", "X\xEF\xBB\xBF\xE9", "X", true, "", rechazado},
        {"ff fe que pasaria a marca, windows-1252", "X\xFF\xFE" "a", "X", true, "", rechazado},
        {"fe ff que pasaria a marca, windows-1252", "XX\xFE\xFF" "a", "X", true, "", rechazado},
        {"y con dieresis ante thorn al inicio, windows-1252", "X\xFE\xE9", "X", true, "\xC3\xBF", rechazado},
        {"u+feff no al inicio, utf8", "aX\xEF\xBB\xBF", "X", true, "", "a\xEF\xBB\xBF"},
        {"ff fe no al inicio, windows-1252", "aX\xFF\xFE", "X", true, "", "a\xFF\xFE"},
        // Behind the file's own mark a U+FEFF stays text.
        {"u+feff tras la marca, utf8", "\xEF\xBB\xBFX\xEF\xBB\xBF", "X", true, "", "\xEF\xBB\xBF\xEF\xBB\xBF"},
        {"u+feff tras la marca, utf16 le", utf16(u"X\uFEFF"), "X", true, "", utf16(u"\uFEFF")},
        {"u+feff tras la marca, utf16 be", utf16(u"X\uFEFF", true), "X", true, "", utf16(u"\uFEFF", true)},
        // UTF-16: only an empty replacement can pair two unpaired surrogates.
        {"utf8 entre letras", "\xC3\xB1X\xC3\xB1", "X", true, "", "\xC3\xB1\xC3\xB1"},
        {"utf16 entre letras", std::string("\xFF\xFE\xF1\0X\0\xF1\0", 8), "X", true, "",
         std::string("\xFF\xFE\xF1\0\xF1\0", 6)},
        {"utf16 vacio une dos surrogates sueltos", std::string("\xFF\xFE\x00\xD8X\0\x00\xDC", 8), "X", true, "",
         rechazado},
        {"utf16 be vacio une dos surrogates sueltos", utf16(u"\xD800X\xDC00", true), "X", true, "", rechazado},
        {"utf16 surrogates sueltos al reves", utf16(u"\xDC00X\xD800"), "X", true, "", utf16(u"\xDC00\xD800")},
    };
    for (const auto& caso : casos) {
        comprobar(caso);
        if (caso.esperado)
            continue;
        Desenlace rechazo = Desenlace::no_pedida;
        contenido_reemplazado(caso.bytes, Patron(caso.buscar, caso.case_sensitive), caso.reemplazo, &rechazo);
        EXPECT_EQ(rechazo, Desenlace::cambiaria_vecinos) << caso.nombre;
    }
}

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
        {"eszett sin mayusculas", "STRASSE straße ẞ", "ß", false, "X", "STRASSE straXe X"},
        {"ocurrencia a caballo de los trozos", "xxxxxxxhola mundoxx hola mundo", "hola mundo", true, "X",
         "xxxxxxxXxx X"},
    };
    for (const auto& caso : casos)
        comprobar(caso);
}

// Only the bytes of each occurrence change: line ends of every kind, mixed, a mark, a last line
// without its end, and every byte around the occurrences come back as they were; the replacement
// is written in the file's own encoding, or the file is refused.
TEST(Reemplazo, SoloCambianLosBytesDeCadaOcurrenciaEnLaCodificacionDelArchivo)
{
    const CasoReemplazo casos[] = {
        {"utf8 con finales mezclados", "a\r\nb\rc\nb", "b", true, "x", "a\r\nx\rc\nx"},
        {"utf8 con bom", "\xEF\xBB\xBF" "b\r\n", "b", true, "ñ", "\xEF\xBB\xBF" "ñ\r\n"},
        {"utf8 escribe utf8", "hola\n", "hola", true, "adiós", "adiós\n"},
        {"latin1 escribe windows-1252", "caf\xE9 hola\r\nhola\rhola", "hola", true, "adiós",
         "caf\xE9 adi\xF3s\r\nadi\xF3s\radi\xF3s"},
        {"latin1 se busca por su letra", "El a\xF1o pasado\n", "AÑO", false, "mes", "El mes pasado\n"},
        {"windows-1252 con euro y C1", "\x80 5\x81\x9F\n", "€ 5", true, "£ 6", "\xA3 6\x81\x9F\n"},
        {"windows-1252 no puede con el griego", "caf\xE9 hola\n", "hola", true, "Ωμέγα", std::nullopt},
        {"utf8 con una linea heredada", "ñandú\nma\xF1" "ana\n", "mañana", true, "hoy", "ñandú\nhoy\n"},
        {"binario", std::string("a\0hola\n", 7), "hola", true, "x", std::nullopt},
        {"utf16 le", utf16(u"hola a\u00F1o\r\n\U0001F600hola"), "hola", true, "adiós",
         utf16(u"adi\u00F3s a\u00F1o\r\n\U0001F600adi\u00F3s")},
        {"utf16 be", utf16(u"x HOLA\ry", true), "hola", false, "😀", utf16(u"x \U0001F600\ry", true)},
        {"utf16 con surrogate suelto en medio", utf16(u"ho\xD800la hola"), "hola", true, "X", utf16(u"ho\xD800la X")},
        {"utf16 con byte impar al final", utf16(u"hola") + "z", "hola", true, "X", utf16(u"X") + "z"},
        {"texto con fin de linea", "uno\r\ndos\nuno\rdos", "uno\ndos", true, "X", "X\nX"},
        {"fin de linea partido por el final", "\xFFhola\r", "hola\n", true, "X", "\xFFX"},
        {"larga racha de bytes heredados", "a" + std::string(50, '\xFF') + "b ab", "ab", true, "X",
         "a" + std::string(50, '\xFF') + "b X"},
    };
    for (const auto& caso : casos)
        comprobar(caso);
}

TEST(Reemplazo, ElRechazoDiceSuMotivo)
{
    const Patron patron("hola", true);
    Desenlace motivo = Desenlace::no_pedida;
    EXPECT_FALSE(contenido_reemplazado("caf\xE9 hola", patron, "Ω", &motivo));
    EXPECT_EQ(motivo, Desenlace::no_representable);
    EXPECT_FALSE(contenido_reemplazado(std::string("\0hola", 5), patron, "x", &motivo));
    EXPECT_EQ(motivo, Desenlace::archivo_binario);
    // A NUL is a character of UTF-16: such a file is text.
    EXPECT_TRUE(contenido_reemplazado(utf16(u"hola"), patron, "Ω", &motivo));
}

// The reference model, which decodes with code of its own, gives the same bytes, or refuses the
// same files, on random text in every encoding: with replacements that every encoding holds, that
// Windows-1252 holds and that it does not, an empty one, ones that start or end with a line end
// and one that starts with U+FEFF. Now and then the file starts with the search text before
// bytes that, were it deleted, would make a mark.
TEST(Reemplazo, CoincideConElModeloEnTextoAleatorio)
{
    std::mt19937 azar(77);
    const char* const reemplazos[] = {"<R>", "adiós", "Ω", "", "\r", "\n", "x\r", "\nx", "\xEF\xBB\xBF" "x"};
    for (int vuelta = 0; vuelta < 6000; ++vuelta) {
        std::string contenido = vuelta % 4 == 3 ? referencia::utf16_aleatorio(azar, 1 + vuelta % 200, vuelta % 2 == 0)
                                                : referencia::texto_aleatorio(azar, 1 + vuelta % 300);
        std::string buscar;
        for (const auto& c : referencia::caracteres(referencia::texto_aleatorio(azar, 1 + vuelta % 2)))
            buscar += c;
        if (buscar.empty())
            continue;
        if (vuelta % 8 == 1)
            contenido = buscar + (vuelta % 16 == 1 ? "\xEF\xBB\xBF" : "\xFF\xFE") + contenido;
        const bool sensible = vuelta % 2 == 0;
        const std::string reemplazo = reemplazos[vuelta % std::size(reemplazos)];
        SCOPED_TRACE(::testing::PrintToString(buscar) + " por " + ::testing::PrintToString(reemplazo) + " en " +
                     ::testing::PrintToString(contenido));
        const std::optional<std::string> esperado =
            referencia::reemplazo_de_referencia(contenido, buscar, sensible, reemplazo);
        const Patron patron(buscar, sensible);
        ASSERT_EQ(contenido_reemplazado(contenido, patron, reemplazo), esperado);
        // Fed in pieces, the stretches it keeps handed off by where they stand in the file.
        ExamenDeCodificacion examen;
        examen.agregar(contenido);
        ASSERT_EQ(reemplazo_por_trozos(patron, reemplazo, examen.veredicto(), contenido, 7, 2), esperado);
    }
}

} // namespace
