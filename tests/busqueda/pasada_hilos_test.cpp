// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// A pass on many threads: the same entries in walk order as on one, as many threads as the
// process may run on (more for a slow folder), a thread that does not start, a pass stopped half
// way, and its progress.

#include "pasada/pasada.h"

#include "descriptor.h"
#include "escritura/reemplazo.h"
#include "pasada/hilos.h"
#include "recorrido.h"

#include "directorio_temporal.h"
#include "pasada_de_prueba.h"
#include "proceso_hijo.h"
#include "utf16_de_prueba.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <utility>
#include <fstream>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Pasada, VariosHilosDanLoMismoQueUno)
{
    DirectorioTemporal dir;
    for (int i = 0; i < 300; ++i) {
        std::string contenido(static_cast<std::size_t>(i * 37 % 5000), 'x');
        contenido += i % 3 == 0 ? "\nhola \xFF\n" : "\nhola \n";
        dir.crear(std::string("d") + std::to_string(i % 7) + "/f" + std::to_string(i), contenido);
    }
    Criterios c = dir.criterios("HOLA");
    c.incluir_subdirs = true;
    EntornoPasada uno;
    uno.hilos = 1;
    EntornoPasada varios;
    varios.hilos = 4;
    const auto esperado = ejecutar_pasada(c, uno).resultados;
    EXPECT_EQ(esperado.size(), 300u);
    EXPECT_EQ(ejecutar_pasada(c, varios).resultados, esperado);
}

// A large file is searched in pieces on several threads; its line numbers must be those of
// one reading from start to end, whatever line ends and stray bytes fall near the cuts.
TEST(Pasada, UnArchivoGrandeEnTrozosDaLasMismasLineas)
{
    DirectorioTemporal dir;
    std::mt19937 azar(7);
    const char* lineas[] = {"hola\n", "nada\r\n", "HOLA\r", "\r\n", "\n", "x\xFF\n", "ho\xFFla\r\xFF\n", "σ ΣΑΣ\n", "\n\n"};
    std::string contenido;
    while (contenido.size() < 200000)
        contenido += lineas[azar() % std::size(lineas)];
    dir.crear("grande.txt", contenido);
    for (const char* buscar : {"hola", "ς"}) {
        SCOPED_TRACE(buscar);
        const Criterios c = dir.criterios(buscar);
        EntornoPasada uno;
        uno.hilos = 1;
        const auto esperado = ejecutar_pasada(c, uno).resultados;
        ASSERT_EQ(esperado.size(), 1u);
        EXPECT_GT(esperado[0].lineas.size(), 1000u);
        // With many threads, the pieces are smaller than asked.
        for (const unsigned hilos : {3u, 16u}) {
            EntornoPasada trozos;
            trozos.hilos = hilos;
            trozos.lectura.tamano_de_trozo = 4096;
            EXPECT_EQ(ejecutar_pasada(c, trozos).resultados, esperado) << hilos;
        }
    }
}

// Many files in a deep tree: the pass ends, every file in walk order, its own files before those
// of its subdirectories.
TEST(Pasada, CienMilArchivosYDiezNivelesTerminanEnOrden)
{
    DirectorioTemporal dir;
    std::string nivel;
    std::vector<std::string> niveles;
    for (int n = 0; n < 10; ++n) {
        nivel += "n" + std::to_string(n) + "/";
        niveles.push_back(nivel);
    }
    std::filesystem::create_directories(dir / nivel);
    for (int i = 0; i < 100000; ++i) {
        const std::string& donde = i % 4 == 0 ? std::string() : niveles[static_cast<std::size_t>(i % 10)];
        std::ofstream(dir / (donde + "f" + std::to_string(i))) << (i % 997 == 0 ? "hola\n" : "nada\n");
    }
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    EntornoPasada entorno;
    Estadisticas estadisticas;
    entorno.estadisticas = &estadisticas;
    const auto resultados = ejecutar_pasada(c, entorno).resultados;
    EXPECT_EQ(estadisticas.archivos_examinados, 100000u);
    ASSERT_EQ(resultados.size(), 101u);
    // Depth never goes back up: each entry is at least as deep as the one before.
    std::size_t profundidad = 0;
    for (const auto& r : resultados) {
        const auto p = static_cast<std::size_t>(std::count(r.archivo.begin(), r.archivo.end(), '/'));
        EXPECT_GE(p, profundidad) << r.archivo;
        profundidad = p;
    }
}

// A listing that also gives a name no longer there, as a file removed by another program between
// the listing and the opening: the pass tells it, and goes on with the others.
dirent* leer_con_fantasma(DirectorioEnLectura& directorio)
{
    static thread_local dirent fantasma;
    static thread_local std::set<DirectorioEnLectura*> dados;
    dirent* entrada = operaciones_del_sistema().leer_entrada_de_directorio(directorio);
    if (entrada != nullptr || dados.count(&directorio) > 0) {
        if (entrada == nullptr)
            dados.erase(&directorio);
        return entrada;
    }
    dados.insert(&directorio);
    fantasma = dirent{};
    fantasma.d_type = DT_REG;
    std::strcpy(fantasma.d_name, "fantasma.txt");
    return &fantasma;
}

TEST(Pasada, UnArchivoQueDesapareceTrasListarseSeCuentaComoIlegible)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "hola\n");
    std::filesystem::create_symlink("no_existe", dir / "roto.txt");
    OperacionesDelSistema con_fantasma = operaciones_del_sistema();
    con_fantasma.leer_entrada_de_directorio = leer_con_fantasma;
    EntornoPasada entorno;
    entorno.operaciones = &con_fantasma;
    InformeDePasada informe = ejecutar_pasada(dir.criterios("hola"), entorno);
    EXPECT_EQ(informe.resultados, (std::vector<Resultado>{{"a.txt", {1}}}));
    std::vector<EntradaIlegible>& ilegibles = informe.ilegibles;
    std::sort(ilegibles.begin(), ilegibles.end(),
              [](const EntradaIlegible& a, const EntradaIlegible& b) { return a.archivo < b.archivo; });
    EXPECT_EQ(ilegibles, (std::vector<EntradaIlegible>{{"fantasma.txt", Ilegible::desaparecido},
                                                       {"roto.txt", Ilegible::enlace_roto}}));
}

// However many threads list the tree at once, the entries come in the walk's order, the one a
// single walk gives: a directory's own files, then its subdirectories, each with its whole subtree.
// So do the folders that could not be listed. Deep levels included, which are walked a subtree at
// a time.
TEST(Pasada, LosHilosQueListanALaVezDanElOrdenDelRecorrido)
{
    DirectorioTemporal dir;
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 5; ++b)
            for (int f = 0; f < 3; ++f)
                dir.crear("a" + std::to_string(a) + "/b" + std::to_string(b) + "/f" + std::to_string(f) + ".txt",
                          "hola\n");
    std::string hondo = "hondo";
    for (int nivel = 0; nivel < 70; ++nivel) {
        dir.crear(hondo + "/x.txt", "hola\n");
        if (nivel % 10 == 0)
            dir.crear(hondo + "/lado/y.txt", "hola\n");
        hondo += "/d";
    }
    dir.crear("raiz.txt", "hola\n");
    dir.crear("a3/cerrada/no.txt", "hola\n");
    ASSERT_EQ(::chmod((dir / "a3/cerrada").c_str(), 0), 0);
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    std::vector<std::string> esperado;
    for (const ArchivoEncontrado& a : listar_archivos(c))
        if (a.relativa != "a3/cerrada/no.txt")
            esperado.push_back(a.relativa);
    ASSERT_EQ(esperado.size(), 6u * 5 * 3 + 70 + 7 + 1);
    ASSERT_EQ(::chmod(dir.ruta().c_str(), 0755), 0);
    const std::optional<int> salida = en_proceso_hijo([&] {
        if (::geteuid() == 0 && !volverse_nadie())
            return 2;
        for (const unsigned hilos : {1u, 2u, 5u, 16u}) {
            EntornoPasada entorno;
            entorno.hilos = hilos;
            const InformeDePasada informe = ejecutar_pasada(c, entorno);
            std::vector<std::string> obtenido;
            for (const Resultado& r : informe.resultados)
                obtenido.push_back(r.archivo);
            if (obtenido != esperado)
                return 3;
            if (informe.carpetas_ilegibles != std::vector<EntradaIlegible>{{"a3/cerrada/", Ilegible::sin_permiso}})
                return 4;
        }
        return 0;
    });
    ::chmod((dir / "a3/cerrada").c_str(), 0755);
    if (salida == 2)
        GTEST_SKIP() << "no se puede actuar como un usuario sin privilegios aquí";
    EXPECT_EQ(salida, 0);
}

// A pass runs as many threads as the processors the process may run on (`taskset`), not as
// many as the machine has; to rewrite, at least four.
TEST(Pasada, LosHilosSonLosProcesadoresDelProceso)
{
    cpu_set_t todos;
    ASSERT_EQ(::sched_getaffinity(0, sizeof todos, &todos), 0);
    if (CPU_COUNT(&todos) < 3)
        GTEST_SKIP() << "hacen falta tres procesadores";
    const std::optional<int> salida = en_proceso_hijo([&] {
        cpu_set_t dos;
        CPU_ZERO(&dos);
        for (int cpu = 0, puestos = 0; cpu < CPU_SETSIZE && puestos < 2; ++cpu)
            if (CPU_ISSET(cpu, &todos)) {
                CPU_SET(cpu, &dos);
                ++puestos;
            }
        if (::sched_setaffinity(0, sizeof dos, &dos) != 0)
            return 2;
        return hilos_de(0, false) == 2 && hilos_de(0, true) == 4 && hilos_de(7, false) == 7 ? 0 : 1;
    });
    ASSERT_NE(salida, 2);
    EXPECT_EQ(salida, 0);
    // A CPU limit of the control group may allow fewer.
    EXPECT_LE(hilos_de(0, false), static_cast<unsigned>(CPU_COUNT(&todos)));
}

// A helper thread that does not start must never leave the others waiting: the pass goes on with
// those that did, searching and rewriting, or fails as a whole when none did.
TEST(Pasada, UnHiloQueNoArrancaNoDetieneLaPasada)
{
    DirectorioTemporal dir;
    for (int i = 0; i < 50; ++i)
        dir.crear(std::to_string(i) + ".txt", "hola\n");
    for (const int arrancan : {0, 1, 3}) {
        SCOPED_TRACE(arrancan);
        auto lanzados = std::make_shared<int>(0);
        OperacionesDelSistema operaciones = operaciones_del_sistema();
        operaciones.lanzar_hilo = [=](std::function<void()> f) {
            if ((*lanzados)++ % 4 >= arrancan)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::jthread(std::move(f));
        };
        EntornoPasada entorno;
        entorno.hilos = 4;
        entorno.operaciones = &operaciones;
        Criterios c = dir.criterios("hola");
        c.reemplazar = true;
        // Other bytes each time, so that every file is rewritten and still holds the text after.
        c.texto_reemplazo = arrancan == 1 ? "Hola" : "hola";
        if (arrancan == 0) {
            EXPECT_THROW(ejecutar_pasada(c, entorno).resultados, std::system_error);
            continue;
        }
        const auto resultados = ejecutar_pasada(c, entorno).resultados;
        EXPECT_EQ(resultados.size(), 50u);
        for (const Resultado& r : resultados)
            EXPECT_EQ(r.desenlace, Desenlace::hecha);
    }
}

// Threads that wait on a slow share leave the processors idle: the pass starts more of them
// than it has processors, and finds the same files in the same order. Told how many threads to
// use, it keeps to them.
TEST(Pasada, UnaCarpetaLentaRecibeMasHilosQueProcesadores)
{
    DirectorioTemporal dir;
    for (int c = 0; c < 80; ++c)
        for (int a = 0; a < 5; ++a)
            dir.crear("c" + std::to_string(c) + "/" + std::to_string(a) + ".txt", "hola\n");
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    const auto archivos = [&c](const EntornoPasada& entorno) {
        std::vector<std::string> hallados;
        for (const Resultado& r : ejecutar_pasada(c, entorno).resultados)
            hallados.push_back(r.archivo);
        return hallados;
    };
    EntornoPasada uno;
    uno.hilos = 1;
    const std::vector<std::string> en_orden = archivos(uno);
    ASSERT_EQ(en_orden.size(), 400u);
    for (const unsigned pedidos : {0u, 2u}) {
        SCOPED_TRACE(pedidos);
        auto lanzados = std::make_shared<std::atomic<unsigned>>(0);
        OperacionesDelSistema lentas = operaciones_del_sistema();
        lentas.antes_de_abrir = [](const std::string&) { std::this_thread::sleep_for(std::chrono::milliseconds(4)); };
        lentas.lanzar_hilo = [=](std::function<void()> f) {
            ++*lanzados;
            return std::jthread(std::move(f));
        };
        EntornoPasada entorno;
        entorno.hilos = pedidos;
        entorno.por_lotes = false;
        entorno.operaciones = &lentas;
        EXPECT_EQ(archivos(entorno), en_orden);
        if (pedidos == 0)
            EXPECT_GT(lanzados->load(), procesadores_del_proceso());
        else
            EXPECT_EQ(lanzados->load(), pedidos);
    }
}

// A pass asked to stop while it searches writes nothing; what it did is counted as it goes.
TEST(Pasada, UnaPasadaDetenidaNoEscribeNadaYElProgresoCuenta)
{
    DirectorioTemporal dir;
    for (int i = 0; i < 20; ++i)
        dir.crear("sub/" + std::to_string(i) + ".txt", i % 2 == 0 ? "hola\n" : "nada\n");
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    c.reemplazar = true;
    c.texto_reemplazo = "adiós";

    ProgresoPasada detenida;
    detenida.detener = true;
    EntornoPasada entorno;
    entorno.progreso = &detenida;
    EXPECT_THROW(ejecutar_pasada(c, entorno).resultados, PasadaDetenida);
    EXPECT_EQ(dir.leer("sub/0.txt"), "hola\n");
    EXPECT_FALSE(detenida.reescribiendo);

    ProgresoPasada progreso;
    entorno.progreso = &progreso;
    EXPECT_EQ(ejecutar_pasada(c, entorno).resultados.size(), 10u);
    EXPECT_EQ(progreso.examinados, 20u);
    EXPECT_EQ(progreso.con_texto, 10u);
    EXPECT_TRUE(progreso.reescribiendo);
    EXPECT_EQ(progreso.por_reescribir, 10u);
    EXPECT_EQ(progreso.reescritos, 10u);
    EXPECT_EQ(dir.leer("sub/0.txt"), "adiós\n");
}

// Asked to stop while it walks folders that hold nothing to search, the pass stops at the next
// folder each of its threads would list, not at the end of the tree.
std::atomic<int> carpetas_leidas{0};
std::atomic<bool>* detener_tras_cinco = nullptr;
dirent* leer_y_contar_carpetas(DirectorioEnLectura& d)
{
    dirent* e = operaciones_del_sistema().leer_entrada_de_directorio(d);
    if (e == nullptr && ++carpetas_leidas == 5)
        *detener_tras_cinco = true;
    return e;
}

TEST(Pasada, UnaPasadaDetenidaDejaDeRecorrerCarpetasSinArchivos)
{
    DirectorioTemporal dir;
    for (int i = 0; i < 300; ++i)
        std::filesystem::create_directories(dir / std::to_string(i) / "w");
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    c.archivo_especifico = "nunca.txt";
    ProgresoPasada progreso;
    EntornoPasada entorno;
    entorno.progreso = &progreso;
    entorno.hilos = 4;
    carpetas_leidas = 0;
    detener_tras_cinco = &progreso.detener;
    OperacionesDelSistema contando = operaciones_del_sistema();
    contando.leer_entrada_de_directorio = leer_y_contar_carpetas;
    entorno.operaciones = &contando;
    EXPECT_THROW(ejecutar_pasada(c, entorno).resultados, PasadaDetenida);
    // The fifth, and one more that each of the other threads may have been listing.
    EXPECT_LE(carpetas_leidas, 5 + 3);
}

// A file is counted once its search ended, and as holding the text whichever of its pieces holds
// it; the bytes read grow with the reading, up to the file's size.
TEST(Pasada, ElProgresoCuentaCadaArchivoAlTerminarYSusBytes)
{
    DirectorioTemporal dir;
    std::string grande(40000, 'x');
    grande += "\nhola\n";
    dir.crear("grande.txt", grande);
    dir.crear("chico.txt", "nada\n");
    Criterios c = dir.criterios("hola");
    ProgresoPasada progreso;
    EntornoPasada entorno;
    entorno.progreso = &progreso;
    entorno.hilos = 2;
    entorno.lectura.bloque_inicial = 64;
    entorno.lectura.limite_de_bloque = 256;
    entorno.lectura.tamano_de_trozo = 4096;
    EXPECT_EQ(ejecutar_pasada(c, entorno).resultados, (std::vector<Resultado>{{"grande.txt", {2}}}));
    EXPECT_EQ(progreso.examinados, 2u);
    EXPECT_EQ(progreso.con_texto, 1u);
    EXPECT_EQ(progreso.bytes_por_leer, grande.size() + 5);
    EXPECT_EQ(progreso.bytes_leidos, grande.size() + 5);
}

// Read while the pass runs, never more files hold the text than were examined: a large file found
// to hold it in its first piece counts as examined then, and once only.
TEST(Pasada, ElProgresoNuncaCuentaMasConElTextoQueExaminados)
{
    DirectorioTemporal dir;
    dir.crear("grande.txt", "hola\n" + std::string(std::size_t(16) << 20, 'x'));
    Criterios c = dir.criterios("hola");
    ProgresoPasada progreso;
    EntornoPasada entorno;
    entorno.progreso = &progreso;
    entorno.hilos = 2;
    entorno.lectura.tamano_de_trozo = 4096;
    std::atomic<bool> fin{false};
    std::atomic<bool> siempre{true};
    std::jthread mirar([&] {
        while (!fin) {
            const std::uint64_t con = progreso.con_texto;
            if (con > progreso.examinados)
                siempre = false;
        }
    });
    EXPECT_EQ(ejecutar_pasada(c, entorno).resultados, (std::vector<Resultado>{{"grande.txt", {1}}}));
    fin = true;
    mirar.join();
    EXPECT_TRUE(siempre);
    EXPECT_EQ(progreso.examinados, 1u);
    EXPECT_EQ(progreso.con_texto, 1u);
}

} // namespace
