// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "coincidencia.h"

#include "directorio_temporal.h"
#include "lectura/lectura_archivo.h"
#include "modelo_referencia.h"
#include "plegado.h"
#include "utf16_de_prueba.h"

#include <gtest/gtest.h>


namespace {

struct CasoLinea {
    const char* nombre;
    const char* buscar;
    bool case_sensitive;
    const char* linea;
    bool esperado;
};

TEST(Coincidencia, LaLineaSeComparaPorSuFormaPlegada)
{
    const CasoLinea casos[] = {
        {"mayusculas ascii", "Hola", false, "dijo HOLA mundo", true},
        {"sensible distingue", "Hola", true, "dijo HOLA mundo", false},
        {"sensible exacta", "Hola", true, "¡Hola!", true},
        {"enye", "Ñ", false, "mañana", true},
        {"e acentuada", "CAFÉ", false, "un café", true},
        {"sigma mayuscula y final", "Σ", false, "λόγος", true},
        {"sigma final y mayuscula", "ς", false, "ΛΌΓΟΣ", true},
        {"sigma y sigma final", "σ", false, "λόγος", true},
        {"i con punto a dos caracteres", "İ", false, "i\xCC\x87", true},
        {"i dentro de i con punto", "i", false, "İ", true},
        {"signo kelvin", "k", false, "273 \xE2\x84\xAA", true},
        {"eszett no se vuelve ss", "ß", false, "STRASSE", false},
        {"solo espacios", "  ", false, "a  b", true},
        {"solo espacios no", "  ", false, "a b", false},
        {"fin de linea buscado", "fin\n", false, "al FIN\n", true},
        {"fin de linea sin fin", "fin\n", false, "al FIN", false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(Patron(caso.buscar, caso.case_sensitive).linea_coincide(caso.linea), caso.esperado);
    }
}

TEST(Coincidencia, ElTextoSePliegaCaracterACaracterSinContexto)
{
    std::string plegado;
    plegar("ÑANDÚ İ ΟΔΟΣ ς", plegado);
    EXPECT_EQ(plegado, "ñandú i\xCC\x87 οδοσ σ");
}

// The lines as the pass finds them: the file cut into pieces as the pass cuts a large one, each
// piece read with buffers of the given sizes.
Lineas lineas(const std::string& contenido, const std::string& buscar, bool case_sensitive,
                                  const TamanosLectura& tamanos = {})
{
    DirectorioTemporal dir;
    dir.crear("f", contenido);
    const Descriptor archivo = abrir_para_leer((dir / "f").string());
    const ManejoNativo d = archivo.get();
    std::vector<char> memoria;
    const Patron patron(buscar, case_sensitive);
    std::vector<BusquedaEnTrozo> trozos;
    std::uint64_t leidos = 0;
    for (const Trozo& t : trocear(d, contenido.size(), tamanos.tamano_de_trozo, codificacion_por_marca(contenido))) {
        trozos.push_back(buscar_en_trozo(patron, d, t, memoria, tamanos));
        leidos += trozos.back().bytes_leidos;
    }
    EXPECT_EQ(leidos, contenido.size());
    const auto resultado = unir_trozos(trozos);
    EXPECT_TRUE(resultado.has_value());
    return resultado.value_or(Lineas{});
}

TEST(Coincidencia, CadaLineaSeCuentaUnaVezYEnOrden)
{
    using L = Lineas;
    EXPECT_EQ(lineas("a\nb\nx y x\nc\nd\ne\nx\n", "x", true), (L{3, 7}));
    EXPECT_EQ(lineas("x\r\nx\rx\nx", "x", true), (L{1, 2, 3, 4}));
    EXPECT_EQ(lineas("\n\n\r\n\rX", "x", false), (L{5}));
    EXPECT_EQ(lineas("", "x", true), L{});
    EXPECT_EQ(lineas("ho\xFFla\n", "hola", true), L{});
    EXPECT_EQ(lineas("ho\xFFla\n", "hoÿla", true), (L{1}));
    EXPECT_EQ(lineas("ho\nla\n", "hola", true), L{});
}

// A long line full of the text's first character, none of which starts a match, is read once,
// not once per character (it used to take minutes at a few hundred kilobytes).
TEST(Coincidencia, UnaLineaLlenaDeComienzosFallidosSeLeeUnaVez)
{
    using L = Lineas;
    std::string larga;
    for (int i = 0; i < 400000; ++i)
        larga += "\xC3\xA9" "b";
    EXPECT_EQ(lineas("x\n" + larga + "\n", "\xC3\x89" "A", false), L{});
    EXPECT_EQ(lineas("x\n" + larga + "\xC3\xA9" "a\n", "\xC3\x89" "A", false), L{2});
}

// The pass judges whole blocks by their raw bytes where it can and falls back to decoding line
// by line; both must give the same lines. A stray byte at the start forces the second way
// without changing any line's decoded text.
TEST(Coincidencia, LosBytesCrudosYLaLecturaLineaALineaDanLasMismasLineas)
{
    const std::string contenido = "return 0;\r\nRETURN\rsin nada\n  Return x\nÍNDICE índice\nİk \xE2\x84\xAA\n"
                                  "λόγος ΛΌΓΟΣ\nfin";
    using L = Lineas;
    struct Caso {
        const char* aguja;
        L sensible;
        L insensible;
    };
    const Caso casos[] = {
        {"return", {1}, {1, 2, 4}},
        {"RETURN", {2}, {1, 2, 4}},
        {"índice", {5}, {5}},
        {"k", {6}, {6}},
        {"i", {3, 5, 8}, {3, 5, 6, 8}},
        {"σ", {}, {7}},
        {"x\n", {4}, {4}},
        {" ", {1, 3, 4, 5, 6, 7}, {1, 3, 4, 5, 6, 7}},
    };
    for (const auto& caso : casos)
        for (const bool sensible : {true, false}) {
            SCOPED_TRACE(std::string(caso.aguja) + (sensible ? " sensible" : " insensible"));
            const L& esperado = sensible ? caso.sensible : caso.insensible;
            EXPECT_EQ(lineas(contenido, caso.aguja, sensible), esperado);
            EXPECT_EQ(lineas("\xFF" + contenido, caso.aguja, sensible), esperado);
        }
}

// A file's text is looked for in its own bytes, in each way its characters can be written there,
// and decoded only where one of those stands. Each row is a place where the bytes alone would
// say otherwise than the text: a legacy byte inside a UTF-8 sequence, an occurrence written half
// in UTF-8 and half in Windows-1252, a code unit's bytes at an odd offset. Each is read whole and
// through buffers so small that every line crosses an edge.
TEST(Coincidencia, ElTextoSeBuscaEnLosBytesDeCadaCodificacionSinDecodificarlos)
{
    using L = Lineas;
    struct Caso {
        const char* nombre;
        std::string contenido;
        const char* aguja;
        L sensible;
        L insensible;
    };
    const Caso casos[] = {
        {"windows-1252 y utf8", "el a\xF1o\nEL A\xD1O\nel a\xC3\xB1o\nEL A\xC3\x91O\n", "año", {1, 3}, {1, 2, 3, 4}},
        {"una ocurrencia de dos escrituras", "\xF1\xC3\xB1\xF1 x\n\xD1\xC3\x91\xF1\n", "ñññ", {1}, {1, 2}},
        {"byte heredado dentro de una secuencia", "\xF1\x80\x80\x80\n\xF1\n", "ñ", {2}, {2}},
        {"byte heredado que es continuacion", "\xC3\x91\n\x91\n", "‘", {2}, {2}},
        {"continuacion suelta tras una secuencia", "\xC3\xB1\xB1\n\xB1\xC3\xB1\n", "ñ±", {1}, {1}},
        {"kelvin y su mayuscula", "\xE2\x84\xAA\xC3\xA9\xF1\nk\xC9\xF1\n", "kéñ", {}, {1, 2}},
        {"utf16le", utf16(u"x\naño\r\nAÑO\rañ\n"), "año", {2}, {2, 3}},
        {"utf16be", utf16(u"x\naño\r\nAÑO\rañ\n", true), "AÑO", {3}, {2, 3}},
        // The units 0x6120 0xF100 0x6F00 hold the bytes of "año" in UTF-16LE one byte off.
        {"utf16 a desplazamiento impar", std::string("\xFF\xFE\x20\x61\x00\xF1\x00\x6F\x00\x20", 10), "año", {}, {}},
        {"utf16 con pares y sueltos", utf16(u"\U0001F600!\n") + std::string("\x3D\xD8!\x00", 4), "😀!", {1}, {1}},
        {"utf16 kelvin", utf16(u"\u212Ailo\nKILO\n"), "kilo", {}, {1, 2}},
        {"utf16 griego", utf16(u"ΕΛΛΗΝΙΚΆ\nελληνικά\n", true), "ελληνικά", {2}, {1, 2}},
    };
    // Characters the model's table leaves out (Greek, U+40000) fold as the engine folds them.
    referencia::plegado_fuera_de_tabla = [](const std::string& c) { return std::string(plegado_de(c)); };
    for (const Caso& caso : casos)
        for (const bool sensible : {true, false}) {
            SCOPED_TRACE(std::string(caso.nombre) + (sensible ? " sensible" : " insensible"));
            const L& esperado = sensible ? caso.sensible : caso.insensible;
            const std::vector<std::uint64_t> del_modelo = referencia::lineas_que_coinciden(caso.contenido, caso.aguja, sensible);
            EXPECT_EQ(L(del_modelo.begin(), del_modelo.end()), esperado);
            EXPECT_EQ(lineas(caso.contenido, caso.aguja, sensible), esperado);
            EXPECT_EQ(lineas(caso.contenido, caso.aguja, sensible, TamanosLectura{4, 8, 6}), esperado);
        }
    referencia::plegado_fuera_de_tabla = nullptr;
}

TEST(Coincidencia, LasLineasCoincidenConElModeloEnTextoAleatorio)
{
    std::mt19937 azar(2024);
    for (int vuelta = 0; vuelta < 3000; ++vuelta) {
        std::string contenido = vuelta % 5 == 4 ? referencia::utf16_aleatorio(azar, 1 + vuelta % 300, vuelta % 2 == 0)
                                                : referencia::texto_aleatorio(azar, 1 + vuelta % 400);
        if (vuelta % 3 != 0 && vuelta % 5 != 4) {
            std::string limpio;
            for (const auto& c : referencia::caracteres(contenido))
                limpio += c;
            contenido = limpio;
        }
        std::string buscar;
        for (const auto& c : referencia::caracteres(referencia::texto_aleatorio(azar, 1 + vuelta % 3)))
            buscar += c;
        if (buscar.empty())
            continue;
        const bool sensible = vuelta % 2 == 0;
        // Tiny buffers and pieces, so that every edge between reads and pieces is crossed; in
        // one turn of four the buffer cannot grow, and most lines come in pieces.
        const std::size_t inicial = 16 + std::size_t(vuelta) % 49;
        const TamanosLectura tamanos{inicial, vuelta % 4 == 0 ? inicial : 64, 20 + std::uint64_t(vuelta) % 300};
        SCOPED_TRACE(::testing::PrintToString(buscar) + " en " + ::testing::PrintToString(contenido));
        const std::vector<std::uint64_t> esperadas = referencia::lineas_que_coinciden(contenido, buscar, sensible);
        ASSERT_EQ(lineas(contenido, buscar, sensible, tamanos), Lineas(esperadas.begin(), esperadas.end()));
    }
}

} // namespace
