// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// A pass that replaces: which files it rewrites, once each, what each entry says of its rewrite,
// and a rewrite that fails, runs out of memory or throws, which touches no other file.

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

// A file whose bytes the replacement would not change is not rewritten: it keeps its inode and
// its modification time, and its entry says why when the text was only part of another character.
TEST(Pasada, UnArchivoQueNoCambiariaNoSeReescribe)
{
    struct Caso {
        const char* nombre;
        const char* contenido;
        const char* buscado;
        const char* reemplazo;
        bool case_sensitive;
        Desenlace esperada;
    };
    const Caso casos[] = {
        {"reemplazo igual al texto", "hola\n", "hola", "hola", true, Desenlace::sin_cambios},
        {"sin caso, la misma forma", "Hola hola\n", "hola", "hola", false, Desenlace::hecha},
        {"solo dentro de otro caracter", "\xC4\xB0stanbul\n", "i", "x", false, Desenlace::solo_dentro_de_caracter},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("a.txt", caso.contenido);
        struct stat antes {};
        ASSERT_EQ(::stat((dir / "a.txt").c_str(), &antes), 0);
        Criterios c = dir.criterios(caso.buscado);
        c.reemplazar = true;
        c.case_sensitive = caso.case_sensitive;
        c.texto_reemplazo = caso.reemplazo;
        const std::vector<Resultado> r = ejecutar_pasada(c).resultados;
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].desenlace, caso.esperada);
        struct stat despues {};
        ASSERT_EQ(::stat((dir / "a.txt").c_str(), &despues), 0);
        const bool intacto = despues.st_ino == antes.st_ino && despues.st_mtim.tv_sec == antes.st_mtim.tv_sec &&
                             despues.st_mtim.tv_nsec == antes.st_mtim.tv_nsec;
        EXPECT_EQ(intacto, caso.esperada != Desenlace::hecha);
        EXPECT_EQ(dir.nombres().size(), 1u);
    }
}

// A file reached under two names keeps the lines it had before the pass under both, and the
// replacement is not applied twice ("hola" -> "hola hola" would double through the link).
TEST(Pasada, UnArchivoConDosNombresSeReescribeUnaVez)
{
    for (const bool enlace_duro : {false, true}) {
        SCOPED_TRACE(enlace_duro ? "enlace duro" : "enlace simbolico");
        DirectorioTemporal dir;
        dir.crear("a.txt", "x\nhola\n");
        if (enlace_duro)
            std::filesystem::create_hard_link(dir / "a.txt", dir / "b.txt");
        else
            std::filesystem::create_symlink("a.txt", dir / "b.txt");
        Criterios c = dir.criterios("hola");
        c.reemplazar = true;
        c.texto_reemplazo = "hola hola";
        const auto resultados = ejecutar_pasada(c).resultados;
        EXPECT_EQ(por_archivo(resultados), (std::map<std::string, Lineas>{{"a.txt", {2}}, {"b.txt", {2}}}));
        for (const Resultado& r : resultados)
            EXPECT_EQ(r.desenlace, Desenlace::hecha) << r.archivo;
        EXPECT_EQ(dir.leer("a.txt"), "x\nhola hola\n");
        EXPECT_EQ(std::filesystem::is_symlink(dir / "b.txt"), !enlace_duro);
    }
}

TEST(Pasada, UnaReescrituraFallidaConservaLaEntradaYLosBytes)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "hola\n");
    dir.crear("b.txt", "hola\n");
    OperacionesDelSistema falla_el_renombre = operaciones_del_sistema();
    falla_el_renombre.intercambiar = [](int, const char*, const char*) {
        errno = EXDEV;
        return -1;
    };
    Criterios c = dir.criterios("hola");
    c.reemplazar = true;
    c.texto_reemplazo = "adiós";
    EntornoPasada entorno;
    entorno.operaciones = &falla_el_renombre;
    EXPECT_EQ(por_archivo(ejecutar_pasada(c, entorno).resultados), (std::map<std::string, Lineas>{{"a.txt", {1}}, {"b.txt", {1}}}));
    for (const Resultado& r : ejecutar_pasada(c, entorno).resultados)
        EXPECT_EQ(r.desenlace, Desenlace::error_de_escritura) << r.archivo;
    EXPECT_EQ(dir.leer("a.txt"), "hola\n");
    EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Each entry of a replacing pass tells what became of its file, under each of its names.
TEST(Pasada, CadaEntradaDiceQueFueDeSuReescritura)
{
    auto escritura_que_falla = [](int error) {
        OperacionesDelSistema o = operaciones_del_sistema();
        o.escribir = [error](int, const void*, std::size_t) -> ssize_t {
            errno = error;
            return -1;
        };
        return o;
    };
    struct Caso {
        const char* nombre;
        mode_t modo;
        // Done to a.txt right before the new file is put in its place, after the search.
        void (*antes_de_colocar)(const std::filesystem::path&);
        OperacionesDelSistema operaciones;
        Desenlace esperada;
        const char* queda;
    };
    const Caso casos[] = {
        {"hecha", 0644, nullptr, operaciones_del_sistema(), Desenlace::hecha, "adiós\n"},
        {"solo lectura", 0444, nullptr, operaciones_del_sistema(), Desenlace::solo_lectura, "hola\n"},
        {"disco lleno", 0644, nullptr, escritura_que_falla(ENOSPC), Desenlace::disco_lleno, "hola\n"},
        {"error de escritura", 0644, nullptr, escritura_que_falla(EIO), Desenlace::error_de_escritura, "hola\n"},
        {"borrado tras la busqueda", 0644, [](const std::filesystem::path& a) { std::filesystem::remove(a); },
         operaciones_del_sistema(), Desenlace::archivo_desaparecido, nullptr},
        {"escrito tras la busqueda", 0644, [](const std::filesystem::path& a) { std::ofstream(a, std::ios::app) << "mas\n"; },
         operaciones_del_sistema(), Desenlace::archivo_cambiado, "hola\nmas\n"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("a.txt", "hola\n");
        ASSERT_EQ(::chmod((dir / "a.txt").c_str(), caso.modo), 0);
        std::filesystem::create_symlink("a.txt", dir / "enlace.txt");
        bool primera = true;
        OperacionesDelSistema operaciones = caso.operaciones;
        operaciones.intercambiar = [&](int directorio, const char* temporal, const char* destino) {
            if (caso.antes_de_colocar != nullptr && std::exchange(primera, false))
                caso.antes_de_colocar(dir / "a.txt");
            return caso.operaciones.intercambiar(directorio, temporal, destino);
        };
        Criterios c = dir.criterios("hola");
        c.reemplazar = true;
        c.texto_reemplazo = "adiós";
        EntornoPasada entorno;
        entorno.operaciones = &operaciones;
        std::map<std::string, Desenlace> desenlaces;
        for (const Resultado& r : ejecutar_pasada(c, entorno).resultados)
            desenlaces[r.archivo] = r.desenlace;
        EXPECT_EQ(desenlaces, (std::map<std::string, Desenlace>{{"a.txt", caso.esperada}, {"enlace.txt", caso.esperada}}));
        if (caso.queda != nullptr)
            EXPECT_EQ(dir.leer("a.txt"), caso.queda);
        else
            EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
        EXPECT_EQ(dir.nombres().size(), caso.queda != nullptr ? 2u : 1u);
    }
}

// Memory running out for one file is that file's failure: the files rewritten before or after
// it are reported as rewritten, and the pass still returns its entries.
TEST(Pasada, SinMemoriaParaUnArchivoLosDemasSeReportan)
{
    for (const unsigned hilos : {1u, 3u}) {
        SCOPED_TRACE(hilos);
        DirectorioTemporal dir;
        for (const char* nombre : {"a.txt", "b.txt", "c.txt"})
            dir.crear(nombre, "hola\n");
        auto fallada = std::make_shared<std::atomic<bool>>(false);
        OperacionesDelSistema sin_memoria_una_vez = operaciones_del_sistema();
        sin_memoria_una_vez.escribir = [fallada](int d, const void* datos, std::size_t largo) -> ssize_t {
            if (!fallada->exchange(true))
                throw std::bad_alloc();
            return ::write(d, datos, largo);
        };
        Criterios c = dir.criterios("hola");
        c.reemplazar = true;
        c.texto_reemplazo = "adiós";
        EntornoPasada entorno;
        entorno.operaciones = &sin_memoria_una_vez;
        entorno.hilos = hilos;
        std::vector<Resultado> resultados;
        ASSERT_NO_THROW(resultados = ejecutar_pasada(c, entorno).resultados);
        ASSERT_EQ(resultados.size(), 3u);
        int sin_memoria = 0;
        for (const Resultado& r : resultados) {
            SCOPED_TRACE(r.archivo);
            if (r.desenlace == Desenlace::memoria_insuficiente) {
                ++sin_memoria;
                EXPECT_EQ(dir.leer(r.archivo), "hola\n");
            } else {
                EXPECT_EQ(r.desenlace, Desenlace::hecha);
                EXPECT_EQ(dir.leer(r.archivo), "adiós\n");
            }
        }
        EXPECT_EQ(sin_memoria, 1);
        EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
}

// A large file found to hold the text starts its rewrite while the rest is still searched: the
// new bytes, the entries and the progress are those of a pass that searched everything first,
// under every name of the file, and a file refused for a NUL byte far from its start is told so.
// A file with hard links is rewritten in place only once the search is over. A pass stopped
// meanwhile leaves every file as it was, and nothing beside them.
// Long: the large file, written out by hand with its replaced bytes, is shared by each way the
// pass may meet it.
TEST(Pasada, UnArchivoGrandeEmpiezaAReescribirseMientrasSeBusca)
{
    // A large file, and its bytes once replaced, written out by hand.
    std::string grande = "hola\n", grande_reemplazado = "adiós\n";
    while (grande.size() < 200000) {
        grande += "nada que ver\n";
        grande_reemplazado += "nada que ver\n";
    }
    grande += "y hola\n";
    grande_reemplazado += "y adiós\n";
    const std::size_t ultima = static_cast<std::size_t>(std::count(grande.begin(), grande.end(), '\n'));
    struct Arbol {
        const char* nombre;
        std::map<std::string, std::string> archivos;
        // The second name of the first file, and whether it is a hard link rather than a symbolic one.
        const char* otro_nombre;
        bool enlace_duro;
        std::vector<Resultado> esperado;
        int anticipados;
    };
    const Arbol arboles[] = {
        {"enlace simbólico y binario",
         {{"a_grande.txt", grande}, {"b_binario.txt", grande + std::string("\0 hola\n", 7)}, {"c.txt", "hola\n"}},
         "d_enlace.txt",
         false,
         {{"a_grande.txt", {1, ultima}, Desenlace::hecha},
          {"b_binario.txt", {1, ultima, ultima + 1}, Desenlace::archivo_binario},
          {"c.txt", {1}, Desenlace::hecha},
          {"d_enlace.txt", {1, ultima}, Desenlace::hecha}},
         2},
        {"enlace duro",
         {{"a_duro.txt", grande}, {"c.txt", "hola\n"}},
         "b_duro.txt",
         true,
         {{"a_duro.txt", {1, ultima}, Desenlace::hecha},
          {"b_duro.txt", {1, ultima}, Desenlace::hecha},
          {"c.txt", {1}, Desenlace::hecha}},
         1},
    };
    for (const Arbol& arbol : arboles) {
        for (const bool detener : {false, true}) {
            SCOPED_TRACE(std::string(arbol.nombre) + (detener ? ", detenida" : ", entera"));
            DirectorioTemporal dir;
            for (const auto& [nombre, bytes] : arbol.archivos)
                dir.crear(nombre, bytes);
            const std::string primero = arbol.archivos.begin()->first;
            if (arbol.enlace_duro)
                std::filesystem::create_hard_link(dir / primero, dir / arbol.otro_nombre);
            else
                std::filesystem::create_symlink(primero, dir / arbol.otro_nombre);
            const std::vector<std::string> nombres = dir.nombres();
            Criterios c = dir.criterios("hola");
            c.reemplazar = true;
            c.texto_reemplazo = "adiós";
            // Threads started before any rewrite begins, past the two that search, are rewrites
            // started ahead. When asked, the first of them runs to its end before the pass is
            // stopped: only what may be done ahead of the search's end is done.
            ProgresoPasada progreso;
            auto anticipados = std::make_shared<std::atomic<int>>(-2);
            EntornoPasada entorno;
            entorno.hilos = 2;
            entorno.lectura.tamano_de_trozo = 16384;
            entorno.progreso = &progreso;
            OperacionesDelSistema operaciones = operaciones_del_sistema();
            operaciones.lanzar_hilo = [&progreso, anticipados, detener](std::function<void()> f) {
                if (!progreso.reescribiendo && ++*anticipados > 0 && detener) {
                    f();
                    progreso.detener = true;
                    return std::jthread();
                }
                return std::jthread(std::move(f));
            };
            entorno.operaciones = &operaciones;
            if (detener) {
                EXPECT_THROW(ejecutar_pasada(c, entorno).resultados, PasadaDetenida);
                for (const auto& [nombre, bytes] : arbol.archivos)
                    EXPECT_TRUE(dir.leer(nombre) == bytes) << nombre;
                EXPECT_EQ(dir.nombres(), nombres);
                EXPECT_GE(anticipados->load(), 1);
                continue;
            }
            std::vector<Resultado> resultados = ejecutar_pasada(c, entorno).resultados;
            std::sort(resultados.begin(), resultados.end(),
                      [](const Resultado& a, const Resultado& b) { return a.archivo < b.archivo; });
            EXPECT_EQ(resultados, arbol.esperado);
            EXPECT_EQ(anticipados->load(), arbol.anticipados);
            const Patron patron("hola", c.case_sensitive);
            for (const auto& [nombre, bytes] : arbol.archivos)
                EXPECT_TRUE(dir.leer(nombre) == contenido_reemplazado(bytes, patron, "adiós").value_or(bytes)) << nombre;
            EXPECT_TRUE(dir.leer(primero) == grande_reemplazado);
            EXPECT_TRUE(dir.leer(arbol.otro_nombre) == dir.leer(primero));
            EXPECT_EQ(std::filesystem::is_symlink(dir / arbol.otro_nombre), !arbol.enlace_duro);
            EXPECT_EQ(std::filesystem::hard_link_count(dir / primero), arbol.enlace_duro ? 2u : 1u);
            EXPECT_EQ(dir.nombres(), nombres);
            // Each byte counted once; a refused file's count stops where it was refused.
            EXPECT_LE(progreso.bytes_reescritos, progreso.bytes_por_reescribir);
            if (std::all_of(resultados.begin(), resultados.end(),
                            [](const Resultado& r) { return r.desenlace == Desenlace::hecha; })) {
                EXPECT_EQ(progreso.bytes_reescritos, progreso.bytes_por_reescribir);
            }
        }
    }
}

// A replacing pass that finds nothing starts no thread to rewrite (the count of helpers for no
// work once underflowed to billions).
TEST(Pasada, SinNadaQueReescribirNoSeLanzaNingunHiloDeReescritura)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "nada\n");
    auto lanzados = std::make_shared<int>(0);
    OperacionesDelSistema operaciones = operaciones_del_sistema();
    operaciones.lanzar_hilo = [=](std::function<void()> f) {
        ++*lanzados;
        return std::jthread(std::move(f));
    };
    EntornoPasada entorno;
    entorno.hilos = 2;
    entorno.operaciones = &operaciones;
    Criterios c = dir.criterios("hola");
    c.reemplazar = true;
    c.texto_reemplazo = "adiós";
    EXPECT_TRUE(ejecutar_pasada(c, entorno).resultados.empty());
    EXPECT_EQ(*lanzados, 2);
}

// Anything thrown while one file is rewritten is that file's outcome: the others are still
// rewritten and reported.
TEST(Pasada, UnaExcepcionAlReescribirUnArchivoSoloAfectaAEse)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "hola\n");
    dir.crear("b.txt", "hola raro\n");
    dir.crear("c.txt", "hola\n");
    OperacionesDelSistema rara = operaciones_del_sistema();
    rara.escribir = [](int d, const void* datos, std::size_t largo) -> std::int64_t {
        if (std::string_view(static_cast<const char*>(datos), largo).find("raro") != std::string_view::npos)
            throw std::runtime_error("fallo inesperado");
        return ::write(d, datos, largo);
    };
    EntornoPasada entorno;
    entorno.operaciones = &rara;
    Criterios c = dir.criterios("hola");
    c.reemplazar = true;
    c.texto_reemplazo = "adiós";
    EXPECT_EQ(por_archivo_y_desenlace(ejecutar_pasada(c, entorno).resultados),
              (std::map<std::string, Desenlace>{{"a.txt", Desenlace::hecha},
                                                  {"b.txt", Desenlace::error_de_escritura},
                                                  {"c.txt", Desenlace::hecha}}));
    EXPECT_EQ(dir.leer("a.txt"), "adiós\n");
    EXPECT_EQ(dir.leer("b.txt"), "hola raro\n");
    EXPECT_EQ(dir.nombres().size(), 3u);
}

} // namespace
