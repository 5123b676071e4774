// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "texto/codificacion.h"
#include "texto/fin_de_linea.h"
#include "texto/utf16.h"
#include "texto/utf8.h"

#include "coincidencia.h"
#include "directorio_temporal.h"
#include "lectura/lectura_archivo.h"

#include <gtest/gtest.h>

#include <optional>


namespace {

struct CasoDecodificacion {
    const char* nombre;
    std::string entrada;
    std::string esperado;
};

TEST(Utf8, CadaByteFueraDeUnaSecuenciaEsSuCaracterDeWindows1252)
{
    const CasoDecodificacion casos[] = {
        {"ascii", "abc", "abc"},
        {"latin1 suelto", "caf\xE9!", "café!"},
        {"windows-1252", "\x80 \x9F \x85", "€ Ÿ …"},
        {"huecos de windows-1252 son C1", "\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
        {"sobrelarga", "\xC0\x80x", "À€x"},
        {"surrogate", "\xED\xA0\x80z", "í\u00A0€z"},
        {"truncada y luego valida", "\xE2\x82\xE2\x82\xAC", "â‚€"},
        {"cuatro bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"BOM como caracter", "\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi"},
        {"truncada al final", "ok\xF0\x9F\x98", "okðŸ˜"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        std::string decodificado;
        decodificar_bytes(caso.entrada, decodificado);
        EXPECT_EQ(decodificado, caso.esperado);
        EXPECT_EQ(es_utf8_valido(caso.entrada), caso.entrada == caso.esperado);
    }
}

TEST(Utf16, SeLeePorSuMarcaYLoSueltoNoCoincideConNada)
{
    const CasoDecodificacion casos[] = {
        {"ascii", std::string("h\0o\0", 4), "ho"},
        {"ñ y un par", std::string("\xF1\0=\xD8\0\xDE", 6), "ñ😀"},
        {"surrogate suelto", std::string("\0\xD8" "a\0", 4), "\xED\xA0\x80" "a"},
        {"byte impar", std::string("a\0b", 3), "a\xED\xBF\xBF"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        std::string decodificado;
        EXPECT_EQ(decodificar_utf16(caso.entrada, false, true, decodificado), caso.entrada.size());
        EXPECT_EQ(decodificado, caso.esperado);
    }
    // Without the file's end, a high surrogate or an odd byte waits for what follows.
    std::string decodificado;
    EXPECT_EQ(decodificar_utf16(std::string("a\0=\xD8", 4), false, false, decodificado), 2u);
    EXPECT_EQ(codificacion_por_marca("\xFF\xFEx"), Codificacion::utf16le);
    EXPECT_EQ(codificacion_por_marca("\xFE\xFFx"), Codificacion::utf16be);
    EXPECT_EQ(codificacion_por_marca(std::string("h\0o\0", 4)), Codificacion::utf8);
}

TEST(FinDeLinea, CadaFinDeLineaCuentaUnaVez)
{
    EXPECT_EQ(contar_fines_de_linea("a\r\nb\rc\nd\r"), 4u);
    struct Caso {
        const char* nombre;
        std::string bytes;
        bool hay_mas;
        std::optional<std::size_t> esperado;
    };
    const Caso casos[] = {
        {"lf", "\n", false, 1},
        {"cr lf", "\r\n", true, 2},
        {"cr solo", "\rx", true, 1},
        {"cr al final del archivo", "\r", false, 1},
        {"cr al final del bufer", "\r", true, std::nullopt},
        {"un byte heredado separa", "\r\xFF\n", true, 1},
        {"cr tras cr", "\r\r\n", true, 1},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(largo_fin_de_linea(caso.bytes, 0, caso.hay_mas), caso.esperado);
    }
}

// A CR LF and a legacy byte are read the same wherever the edges between reads and between
// pieces fall; each case has a reader of its own, as a buffer grown on an earlier file would hide
// the fault.
TEST(Lectura, UnCrLfYUnByteHeredadoSeLeenIgualEnCualquierBorde)
{
    DirectorioTemporal dir;
    const TamanosLectura por_defecto;
    struct Caso {
        std::size_t desplazamiento;
        TamanosLectura tamanos;
    };
    std::vector<Caso> casos = {{262142, por_defecto}, {524286, por_defecto}, {8388606, por_defecto}};
    for (std::size_t d = 0; d < 40; ++d)
        casos.push_back({d, {16, 64, 20}});
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.desplazamiento);
        for (const std::string medio : {"", "\xF1", "\xE2\x82"}) {
            const std::string contenido = std::string(caso.desplazamiento, 'a') + medio + "\r\nhola\nx\na\xF1o\n";
            dir.crear("f", contenido);
            const Descriptor archivo = abrir_para_leer((dir / "f").string());
            const ManejoNativo d = archivo.get();
            for (const char* buscado : {"hola", "año"}) {
                std::vector<char> memoria;
                const Patron patron(buscado, true);
                std::vector<BusquedaEnTrozo> trozos;
                for (const Trozo& t : trocear(d, contenido.size(), caso.tamanos.tamano_de_trozo))
                    trozos.push_back(buscar_en_trozo(patron, d, t, memoria, caso.tamanos));
                EXPECT_EQ(unir_trozos(trozos), (Lineas{std::string(buscado) == "hola" ? 2u : 4u}));
            }
        }
    }
}

Lineas lineas_de(const DirectorioTemporal& dir, const std::string& nombre, const std::string& texto,
                                     std::vector<char>& memoria)
{
    const Descriptor archivo = abrir_para_leer((dir / nombre).string());
    const ManejoNativo d = archivo.get();
    const auto resultado = buscar_en_trozo(Patron(texto, true), d, {}, memoria);
    return resultado.lineas;
}

TEST(Lectura, UnCrLfPartidoEntreDosLecturasEsUnSoloFinDeLinea)
{
    DirectorioTemporal dir;
    std::vector<char> memoria;
    LectorBloques probar_tamano(memoria);
    // The first read fills the buffer exactly up to the CR; the LF comes with the next read.
    const std::string primera(memoria.size() - 1, 'a');
    dir.crear("partido.txt", primera + "\r\nb\rb");
    EXPECT_EQ(lineas_de(dir, "partido.txt", "b", memoria), (Lineas{2, 3}));
}

// A line longer than the largest buffer is searched in pieces; a match, or one character of it,
// cut by the end of a piece is still found, and the lines after it keep their numbers.
TEST(Lectura, UnaLineaMasLargaQueElBufferSeBuscaPorTrozos)
{
    DirectorioTemporal dir;
    std::vector<char> memoria;
    const std::size_t limite_de_bloque = TamanosLectura{}.limite_de_bloque;
    for (const std::size_t antes_del_corte : {1, 2, 5, 9}) {
        SCOPED_TRACE(antes_del_corte);
        std::string larga(limite_de_bloque + 1000, 'x');
        larga.replace(limite_de_bloque - antes_del_corte, 10, "\xC3\x91" "AND\xC3\x9A" "S");
        // A legacy byte makes the line decoded piece by piece.
        larga[10] = '\xFF';
        dir.crear("larga.txt", "uno\n" + larga + "\nfin \xC3\xB1" "and\xC3\xBA" "s\n");
        const Descriptor archivo = abrir_para_leer((dir / "larga.txt").string());
        const ManejoNativo d = archivo.get();
        const auto sin_mayusculas = buscar_en_trozo(Patron("\xC3\xB1" "and\xC3\xBA" "s", false), d, {}, memoria);
        const auto exacta = buscar_en_trozo(Patron("\xC3\x91" "AND\xC3\x9A" "S", true), d, {}, memoria);
        EXPECT_EQ(sin_mayusculas.lineas, (Lineas{2, 3}));
        EXPECT_EQ(exacta.lineas, (Lineas{2}));
    }
    EXPECT_LE(memoria.size(), limite_de_bloque);
}

TEST(Lectura, LaMemoriaNoCreceConElArchivoNiConUnaLineaLarga)
{
    DirectorioTemporal dir;
    std::string corto;
    for (int i = 0; i < 200000; ++i)
        corto += "linea corta\n";
    corto += "aguja\n";
    dir.crear("largo.txt", corto);
    dir.crear("una_linea.txt", std::string(3 << 20, 'x') + "aguja");

    std::vector<char> memoria;
    EXPECT_EQ(lineas_de(dir, "largo.txt", "aguja", memoria), (Lineas{200001}));
    EXPECT_LT(memoria.size(), corto.size() / 4);
    EXPECT_EQ(lineas_de(dir, "una_linea.txt", "aguja", memoria), (Lineas{1}));
    EXPECT_LE(memoria.size(), TamanosLectura{}.limite_de_bloque);
    EXPECT_LT(memoria.size(), std::size_t(1) << 20);
}

} // namespace

#include "modelo_referencia.h"

namespace {

// Long runs of ASCII are passed over a group of bytes at a time: a sequence cut, completed or
// stray at every place around the edges of those groups is judged as the model judges it.
TEST(Utf8, LaValidezNoDependeDeDondeCaeUnaSecuenciaEnTextoAscii)
{
    const std::vector<std::string> secuencias = {"\xC3",         "\xC3\xA9",     "\xE2\x82",
                                                 "\xE2\x82\xAC", "\xF0\x9F\x98", "\xF0\x9F\x98\x80",
                                                 "\x80",         "\xED\xA0\x80"};
    for (const std::string& secuencia : secuencias)
        for (std::size_t donde = 90; donde < 300; ++donde)
            for (const std::size_t largo : {donde + secuencia.size(), std::size_t(400)}) {
                std::string s(largo, 'a');
                s.replace(donde, secuencia.size(), secuencia);
                SCOPED_TRACE(::testing::PrintToString(secuencia) + " en " + std::to_string(donde) + " de " +
                             std::to_string(largo));
                ASSERT_EQ(es_utf8_valido(s), referencia::valido(s));
            }
}

TEST(Utf8, ValidarYDecodificarCoincidenConElModeloEnTextoAleatorio)
{
    std::mt19937 azar(12345);
    for (int vuelta = 0; vuelta < 20000; ++vuelta) {
        std::string s = referencia::texto_aleatorio(azar, 1 + vuelta % 400);
        // Half the texts keep only their well-formed characters, so that long valid runs occur.
        if (vuelta % 2 == 0) {
            std::string limpio;
            for (std::size_t i = 0; i < s.size(); ++i)
                if (const std::size_t largo = longitud_secuencia_utf8(std::string_view(s).substr(i)); largo > 0) {
                    limpio += s.substr(i, largo);
                    i += largo - 1;
                }
            s = limpio;
        }
        SCOPED_TRACE(::testing::PrintToString(s));
        ASSERT_EQ(es_utf8_valido(s), referencia::valido(s));
        std::string decodificado;
        decodificar_bytes(s, decodificado);
        std::string esperado;
        for (const auto& c : referencia::caracteres(s))
            esperado += c;
        ASSERT_EQ(decodificado, esperado);
    }
}

} // namespace

namespace {

// A large file is cut just after the first line end at or past each nominal cut, however far
// past it that end lies within the window read there; with no line end in the window, that cut
// is left out and the piece before it runs on.
TEST(Lectura, CadaCorteCaeTrasElPrimerFinDeLineaDesdeSuSitio)
{
    DirectorioTemporal dir;
    constexpr std::uint64_t trozo = 1 << 20;
    struct Caso {
        const char* nombre;
        std::size_t primera_linea;
        std::size_t otras_lineas;
        std::size_t cortes_esperados;
    };
    const Caso casos[] = {
        {"lineas cortas", 80, 80, 3},
        {"lineas de mas de una pagina", 60000, 60000, 3},
        {"una linea mas larga que la ventana sobre el primer corte", trozo + trozo / 2, 80, 2},
        {"lineas mas largas que la ventana", trozo + trozo / 10, trozo + trozo / 10, 0},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        std::string contenido = std::string(caso.primera_linea - 1, 'x') + "\n";
        while (contenido.size() < 4 * trozo)
            contenido += std::string(caso.otras_lineas - 1, 'x') + "\n";
        dir.crear("f", contenido);
        const Descriptor archivo = abrir_para_leer((dir / "f").string());
        const std::vector<Trozo> trozos = trocear(archivo.get(), contenido.size(), trozo);
        ASSERT_FALSE(trozos.empty());
        std::size_t cortes = 0;
        std::uint64_t fin = 0;
        for (const Trozo& t : trozos) {
            EXPECT_EQ(t.desde, fin);
            if (t.desde > 0) {
                ++cortes;
                EXPECT_EQ(contenido[t.desde - 1], '\n');
                // The first line end at or after its nominal place.
                const std::uint64_t nominal = (t.desde / trozo) * trozo;
                EXPECT_EQ(contenido.find('\n', nominal), t.desde - 1);
            }
            fin = t.desde + t.tamano;
        }
        EXPECT_EQ(fin, contenido.size());
        EXPECT_TRUE(trozos.back().ultimo);
        EXPECT_EQ(cortes, caso.cortes_esperados);
    }
}

// A caller can ask for what cannot work; it is refused before any byte is read.
TEST(Lectura, LosTamanosImposiblesSeRechazan)
{
    std::vector<char> memoria;
    EXPECT_THROW(LectorBloques(memoria, 0, 0, TamanosLectura{0, 64, 100}), std::invalid_argument);
    EXPECT_THROW(LectorBloques(memoria, 0, 0, TamanosLectura{128, 64, 100}), std::invalid_argument);
    EXPECT_THROW(trocear(manejo_nulo, 1000, 0), std::invalid_argument);
    EXPECT_THROW(Patron("", true), std::invalid_argument);
}

} // namespace
