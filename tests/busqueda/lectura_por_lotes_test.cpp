// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sistema_archivos.h"

#include "operaciones_del_sistema.h"
#include "pasada/pasada.h"

#include "directorio_temporal.h"
#include "proceso_hijo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t esta_arquitectura = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t esta_arquitectura = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr std::uint32_t esta_arquitectura = AUDIT_ARCH_I386;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr std::uint32_t esta_arquitectura = AUDIT_ARCH_RISCV64;
#else
constexpr std::uint32_t esta_arquitectura = 0;
#endif

// From here on, in this thread and every thread it starts, the kernel refuses io_uring_setup with
// ENOSYS, as a container runtime's seccomp profile does, and allows every other call. A call's
// number means io_uring_setup only in this architecture's table: a call made through another (a
// 32-bit one) is let through. False when the filter could not be installed.
bool rechazar_io_uring()
{
    if (esta_arquitectura == 0)
        return false;
    sock_filter filtro[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, esta_arquitectura, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog programa{static_cast<unsigned short>(std::size(filtro)), filtro};
    // Without privileges, a filter is taken only from a process that gave up gaining any.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &programa) == 0;
}

// With TESMIVAR_PRUEBAS_SIN_IO_URING set, the whole program runs on a kernel that refuses
// io_uring, so that every pass of every test takes the engine's own way back to reading file by
// file.
class SinIoUring : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (std::getenv("TESMIVAR_PRUEBAS_SIN_IO_URING") == nullptr)
            return;
        if (esta_arquitectura == 0)
            GTEST_SKIP() << "no se sabe filtrar las llamadas de esta arquitectura";
        ASSERT_TRUE(rechazar_io_uring()) << "no se pudo instalar el filtro seccomp que rechaza io_uring";
    }
};
[[maybe_unused]] ::testing::Environment* const sin_io_uring = ::testing::AddGlobalTestEnvironment(new SinIoUring);

std::size_t descriptores_abiertos()
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// What the batch gives for each kind of name: a small regular file comes whole and a large one
// open, each with the identity the ordinary open sees; everything else is left to the ordinary
// reading, and nothing waits. For a pass that rewrites nothing, a small file comes whole with its
// size, and a large or an empty one is left to the ordinary reading too.
// Long: one table of the kinds of names a batch may be given, each read both ways.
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
        dir.crear("paginas.txt", std::string(std::size_t(8) << 10, 'p'));
        ASSERT_EQ(::symlink("corto.txt", (dir / "enlace.txt").c_str()), 0);
        ASSERT_EQ(::mkfifo((dir / "tuberia").c_str(), 0600), 0);
        std::filesystem::create_directory(dir / "sub");

        struct Caso {
            const char* nombre;
            std::string relativa;
            bool completa;
            bool abierto;
            // What the walk would say of its file system.
            bool lectura_corta_es_el_final = false;
        };
        const std::vector<Caso> casos = {
            {"pequeño", "corto.txt", true, false},
            {"pequeño, su final dicho por el sistema", "corto.txt", true, false, true},
            {"vacío", "vacio.txt", !sin_estado, false},
            {"mayor que su sitio en el lote", "grande.txt", false, !sin_estado},
            {"tan grande como su sitio", "justo.txt", false, !sin_estado},
            // Read to a page's edge, as a read error would stop it: only the size tells.
            {"de páginas enteras, su final dicho por el sistema", "paginas.txt", !sin_estado, false, true},
            {"de páginas enteras", "paginas.txt", true, false},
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
        std::vector<LectorPorLotes::Pedido> rutas;
        for (std::size_t k = 0; k < casos.size(); ++k)
            rutas.push_back({&rutas_propias[k], casos[k].lectura_corta_es_el_final});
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

    OperacionesDelSistema sin_io_uring = operaciones_del_sistema();
    sin_io_uring.iniciar_io_uring = [](unsigned, io_uring*, unsigned) { return -ENOSYS; };
    EXPECT_EQ(crear_lector_por_lotes(false, sin_io_uring), nullptr);
    EntornoPasada entorno;
    entorno.operaciones = &sin_io_uring;
    EXPECT_EQ(ejecutar_pasada(c, entorno).resultados, esperado);
}

// Where the kernel itself refuses io_uring_setup, as under a container's seccomp profile, the pass
// takes its own way back and finds the text in every file, small and large. In a child process,
// which alone takes the filter.
TEST(LecturaPorLotes, CuandoElNucleoRechazaIoUringLaPasadaEncuentraElTexto)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "hola\n");
    dir.crear("sub/b.txt", "nada\r\nhola\r\n");
    dir.crear("sub/grande.txt", std::string(300 << 10, 'x') + "\nhola\n");
    dir.crear("c.txt", "nada\n");
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    const std::vector<Resultado> esperado = {{"a.txt", {1}}, {"sub/b.txt", {2}}, {"sub/grande.txt", {2}}};
    if (esta_arquitectura == 0)
        GTEST_SKIP() << "no se sabe filtrar las llamadas de esta arquitectura";
    const std::optional<int> salida = en_proceso_hijo([&] {
        if (!rechazar_io_uring())
            return 2;
        if (crear_lector_por_lotes() != nullptr)
            return 3;
        std::vector<Resultado> resultados = ejecutar_pasada(c).resultados;
        std::sort(resultados.begin(), resultados.end(),
                  [](const Resultado& x, const Resultado& y) { return x.archivo < y.archivo; });
        return resultados == esperado ? 0 : 1;
    });
    ASSERT_TRUE(salida.has_value());
    ASSERT_NE(*salida, 2) << "no se pudo instalar el filtro seccomp que rechaza io_uring";
    EXPECT_NE(*salida, 3) << "el núcleo no rechazó io_uring_setup";
    EXPECT_EQ(*salida, 0);
}

// A submission the ring refuses, at the opening or at the reading of a batch: every file is left
// to the ordinary reading, which gives the same, and no descriptor is left open (nor, under
// LeakSanitizer, any buffer).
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
    for (const int buenos : {0, 1}) {
        SCOPED_TRACE(buenos == 0 ? "al abrir" : "al leer");
        const std::size_t antes = descriptores_abiertos();
        OperacionesDelSistema falla_el_envio = operaciones_del_sistema();
        falla_el_envio.enviar_a_io_uring = [antes_de_fallar = buenos](io_uring* anillo, unsigned esperar) mutable {
            if (antes_de_fallar-- <= 0)
                return -EIO;
            return operaciones_del_sistema().enviar_a_io_uring(anillo, esperar);
        };
        EntornoPasada entorno;
        entorno.hilos = 1;
        entorno.operaciones = &falla_el_envio;
        const auto resultados = ejecutar_pasada(c, entorno).resultados;
        EXPECT_EQ(resultados, esperado);
        EXPECT_EQ(descriptores_abiertos(), antes);
    }
}

} // namespace
