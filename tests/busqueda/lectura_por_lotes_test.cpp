// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sistema_archivos.h"

#include "lectura/lectura_por_lotes_linux.h"
#include "pasada/pasada.h"

#include "directorio_temporal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int io_uring_que_falta(unsigned, io_uring*, unsigned) { return -ENOSYS; }

// With TESMIVAR_PRUEBAS_SIN_IO_URING set, the whole program runs as on a system that refuses
// io_uring, so that every pass of every test reads file by file.
class SinIoUring : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("TESMIVAR_PRUEBAS_SIN_IO_URING") != nullptr)
            iniciar_io_uring = io_uring_que_falta;
    }
};
[[maybe_unused]] ::testing::Environment* const sin_io_uring = ::testing::AddGlobalTestEnvironment(new SinIoUring);

std::size_t descriptores_abiertos()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// Puts back the program's own io_uring setup when a test that replaced it ends.
class IoUringSustituido {
public:
    explicit IoUringSustituido(int (*iniciar)(unsigned, io_uring*, unsigned)) { iniciar_io_uring = iniciar; }
    ~IoUringSustituido() { iniciar_io_uring = propio; }

private:
    int (*const propio)(unsigned, io_uring*, unsigned) = iniciar_io_uring;
};

// What the batch gives for each kind of name: a small regular file comes whole and a large one
// open, each with the identity the ordinary open sees; everything else is left to the ordinary
// reading, and nothing waits. For a pass that rewrites nothing, a small file comes whole with its
// size, and a large or an empty one is left to the ordinary reading too.
TEST(LecturaPorLotes, UnArchivoRegularVieneEnteroOAbiertoYNadaMas)
{
    for (const bool sin_estado : {false, true}) {
        SCOPED_TRACE(sin_estado ? "sin estado" : "con estado");
        std::unique_ptr<LectorPorLotes> lector = crear_lector_por_lotes(sin_estado);
        if (!lector)
            GTEST_SKIP() << "este sistema no ofrece io_uring: los archivos se leen uno a uno";
        DirectorioTemporal dir;
        const std::string grande(std::size_t(1) << 20, 'x');
        dir.crear("corto.txt", "hola\r\nmundo\xFF\n");
        dir.crear("vacio.txt", "");
        dir.crear("grande.txt", grande);
        dir.crear("justo.txt", std::string(std::size_t(128) << 10, 'j'));
        ASSERT_EQ(::symlink("corto.txt", (dir / "enlace.txt").c_str()), 0);
        ASSERT_EQ(::mkfifo((dir / "tuberia").c_str(), 0600), 0);
        std::filesystem::create_directory(dir / "sub");

        struct Caso {
            const char* nombre;
            std::string relativa;
            bool completa;
            bool abierto;
        };
        const std::vector<Caso> casos = {
            {"pequeño", "corto.txt", true, false},
            {"vacío", "vacio.txt", !sin_estado, false},
            {"mayor que su sitio en el lote", "grande.txt", false, !sin_estado},
            {"tan grande como su sitio", "justo.txt", false, !sin_estado},
            {"enlace", "enlace.txt", false, false},
            {"tubería", "tuberia", false, false},
            {"directorio", "sub", false, false},
            {"no existe", "nada.txt", false, false},
            // Read a page at a time, the first read short of its end.
            {"se lee a trozos", "/proc/self/smaps", false, false},
        };
        std::vector<std::string> rutas_propias;
        for (const Caso& c : casos)
            rutas_propias.push_back((dir / c.relativa).string());
        std::vector<const std::string*> rutas;
        for (const std::string& r : rutas_propias)
            rutas.push_back(&r);
        ASSERT_LE(rutas.size(), lector->capacidad());

        std::vector<LectorPorLotes::Lectura> lecturas;
        lector->leer(rutas, lecturas);
        ASSERT_EQ(lecturas.size(), casos.size());
        for (std::size_t k = 0; k < casos.size(); ++k) {
            SCOPED_TRACE(casos[k].nombre);
            EXPECT_EQ(lecturas[k].completa, casos[k].completa);
            EXPECT_EQ(static_cast<bool>(lecturas[k].abierto), casos[k].abierto);
            if (!lecturas[k].completa && !lecturas[k].abierto)
                continue;
            if (lecturas[k].completa) {
                EXPECT_EQ(lecturas[k].contenido, dir.leer(casos[k].relativa));
            }
            const Descriptor d = abrir_para_leer(rutas_propias[k]);
            const std::optional<EstadoArchivo> estado = estado_de(d.get());
            ASSERT_TRUE(estado.has_value());
            EXPECT_TRUE(lecturas[k].estado.regular);
            if (sin_estado) {
                EXPECT_EQ(lecturas[k].estado.identidad.tamano, estado->identidad.tamano);
                continue;
            }
            EXPECT_EQ(lecturas[k].estado.identidad, estado->identidad);
            EXPECT_EQ(lecturas[k].estado.enlaces, estado->enlaces);
        }
        // Every descriptor the batch opened and did not hand over is closed.
        lecturas.clear();
        const std::size_t antes = descriptores_abiertos();
        for (int vuelta = 0; vuelta < 20; ++vuelta)
            lector->leer(rutas, lecturas);
        lecturas.clear();
        EXPECT_EQ(descriptores_abiertos(), antes);
    }
}

// Where io_uring cannot be set up, there is no batched reader, and the pass gives what it gives
// with one; with it, what a one-thread pass that reads file by file gives.
TEST(LecturaPorLotes, SinIoUringLaPasadaLeeArchivoPorArchivoYDaLoMismo)
{
    DirectorioTemporal dir;
    std::mt19937 azar(7);
    const std::vector<std::string> trozos = {"hola ", "HOLA", "\r\n", "\n", "\r", "ho\xFFla", "x", "\xC3\xB1"};
    // Sizes on both sides of what one batch takes whole (128 KiB) and of the reader's first
    // buffer (256 KiB).
    const std::vector<std::size_t> bordes = {0, 1, 131071, 131072, 131073, 262143, 262144, 262145};
    for (std::size_t i = 0; i < 150; ++i) {
        std::string contenido;
        const std::size_t largo = i < bordes.size() ? bordes[i] : i % 10 == 0 ? 200000 + azar() % 100000 : azar() % 3000;
        while (contenido.size() < largo)
            contenido += trozos[azar() % trozos.size()];
        contenido.resize(largo);
        std::string nombre = "d";
        nombre += std::to_string(i % 7);
        nombre += "/f";
        nombre += std::to_string(i);
        dir.crear(nombre, contenido);
    }
    ASSERT_EQ(::symlink("d0/f0.txt", (dir / "enlace.txt").c_str()), 0);
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;

    EntornoPasada uno_a_uno;
    uno_a_uno.por_lotes = false;
    uno_a_uno.hilos = 1;
    const std::vector<Resultado> esperado = ejecutar_pasada(c, uno_a_uno).resultados;
    ASSERT_FALSE(esperado.empty());
    EXPECT_EQ(ejecutar_pasada(c).resultados, esperado);

    const IoUringSustituido sin_io_uring(io_uring_que_falta);
    EXPECT_EQ(crear_lector_por_lotes(), nullptr);
    EXPECT_EQ(ejecutar_pasada(c).resultados, esperado);
}

// A submission the ring refuses, at the opening or at the reading of a batch: every file is left
// to the ordinary reading, which gives the same, and no descriptor is left open (nor, under
// LeakSanitizer, any buffer).
int (*envio_propio)(io_uring*, unsigned) = nullptr;
int envios_antes_de_fallar = 0;
int enviar_hasta_fallar(io_uring* anillo, unsigned esperar)
{
    if (envios_antes_de_fallar-- <= 0)
        return -EIO;
    return envio_propio(anillo, esperar);
}

TEST(LecturaPorLotes, UnEnvioRechazadoNoDejaNadaAbierto)
{
    if (!crear_lector_por_lotes())
        GTEST_SKIP() << "este sistema no ofrece io_uring: los archivos se leen uno a uno";
    DirectorioTemporal dir;
    for (int i = 0; i < 10; ++i)
        dir.crear(std::to_string(i) + ".txt", i % 3 == 0 ? "hola\n" : "nada\n");
    dir.crear("grande.txt", std::string(300 << 10, 'x') + "\nhola\n");
    Criterios c = dir.criterios("hola");
    EntornoPasada uno_a_uno;
    uno_a_uno.por_lotes = false;
    const auto esperado = ejecutar_pasada(c, uno_a_uno).resultados;
    envio_propio = enviar_a_io_uring;
    for (const int buenos : {0, 1}) {
        SCOPED_TRACE(buenos == 0 ? "al abrir" : "al leer");
        const std::size_t antes = descriptores_abiertos();
        envios_antes_de_fallar = buenos;
        enviar_a_io_uring = enviar_hasta_fallar;
        EntornoPasada entorno;
        entorno.hilos = 1;
        const auto resultados = ejecutar_pasada(c, entorno).resultados;
        enviar_a_io_uring = envio_propio;
        EXPECT_EQ(resultados, esperado);
        EXPECT_EQ(descriptores_abiertos(), antes);
    }
}

} // namespace
