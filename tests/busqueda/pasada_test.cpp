// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pasada/pasada.h"

#include "descriptor.h"
#include "escritura/reemplazo.h"
#include "pasada/hilos.h"
#include "recorrido.h"

#include "directorio_temporal.h"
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


std::map<std::string, Lineas> por_archivo(const std::vector<Resultado>& resultados)
{
    std::map<std::string, Lineas> m;
    for (const auto& r : resultados)
        m[r.archivo] = r.lineas;
    return m;
}

std::map<std::string, Desenlace> por_archivo_y_desenlace(const std::vector<Resultado>& resultados)
{
    std::map<std::string, Desenlace> m;
    for (const auto& r : resultados)
        m[r.archivo] = r.desenlace;
    return m;
}

TEST(Pasada, ListaCadaArchivoConSusLineasYRutaRelativa)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "uno\ndos\nHola y hola\n\n\n\nhola\n");
    dir.crear("b.html", "nada\n");
    dir.crear("prog.exe", "hola\n");
    dir.crear("sub/c.txt", "HOLA\n");
    Criterios c = dir.criterios("hola");
    EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"a.txt", {3, 7}}}));

    c.incluir_subdirs = true;
    EXPECT_EQ(por_archivo(ejecutar_pasada(c).resultados), (std::map<std::string, Lineas>{{"a.txt", {3, 7}}, {"sub/c.txt", {1}}}));

    c.case_sensitive = true;
    EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"a.txt", {3, 7}}}));

    // A search text with bytes that are not UTF-8 is read like a file would be.
    dir.crear("d.txt", "x\nel a\xF1o\n");
    c.texto_buscar = "a\xF1o";
    EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"d.txt", {2}}}));
}

TEST(Pasada, ReemplazaYUnaSegundaPasadaYaNoEncuentraNada)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "Hola\r\nmundo\rHOLA\n");
    dir.crear("b.txt", "sin nada\r\n");
    Criterios c = dir.criterios("hola");
    c.reemplazar = true;
    c.texto_reemplazo = "adiós";
    EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"a.txt", {1, 3}, Desenlace::hecha}}));
    EXPECT_EQ(dir.leer("a.txt"), "adiós\r\nmundo\radiós\n");
    EXPECT_EQ(dir.leer("b.txt"), "sin nada\r\n");
    EXPECT_TRUE(ejecutar_pasada(c).resultados.empty());
}

// A byte-order mark is no text: it is neither found nor replaced, and stays at the start.
TEST(Pasada, LaMarcaDeOrdenDeBytesNoEsTexto)
{
    struct Caso {
        const char* nombre;
        std::string bytes;
        const char* buscar;
        bool hallado;
        std::string despues;
    };
    const Caso casos[] = {
        {"utf8: la marca sola", "\xEF\xBB\xBF" "a\n", "\xEF\xBB\xBF", false, "\xEF\xBB\xBF" "a\n"},
        {"utf8: la marca y lo que sigue", "\xEF\xBB\xBF" "a\n", "\xEF\xBB\xBF" "a", false, "\xEF\xBB\xBF" "a\n"},
        {"utf8: lo que sigue a la marca", "\xEF\xBB\xBF" "a\n", "a", true, "\xEF\xBB\xBF" "Z\n"},
        {"utf8: una marca en medio es texto", "a\xEF\xBB\xBF\n", "\xEF\xBB\xBF", true, "aZ\n"},
        {"utf16", std::string("\xFF\xFE" "a\0", 4), "\xEF\xBB\xBF", false, std::string("\xFF\xFE" "a\0", 4)},
        {"utf16: solo la marca", "\xFF\xFE", "\xC3\xBF\xC3\xBE", false, "\xFF\xFE"},
        {"utf8: solo la marca", "\xEF\xBB\xBF", "\xC3\xAF", false, "\xEF\xBB\xBF"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("f.txt", caso.bytes);
        Criterios c = dir.criterios(caso.buscar);
        c.reemplazar = true;
        c.texto_reemplazo.assign(1, 'Z');
        EXPECT_EQ(ejecutar_pasada(c).resultados.size(), caso.hallado ? 1u : 0u);
        EXPECT_EQ(dir.leer("f.txt"), caso.despues);
    }
}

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

TEST(Pasada, LoQueNoSePuedeAbrirFaltaSinDetenerLaPasada)
{
    DirectorioTemporal dir;
    dir.crear("bueno.txt", "hola\n");
    dir.crear("cerrado.txt", "hola\n");
    dir.crear("privado/dentro.txt", "hola\n");
    std::filesystem::create_symlink("no_existe", dir / "roto.txt");
    std::filesystem::create_symlink("bucle.txt", dir / "bucle.txt");
    ASSERT_EQ(::mkfifo((dir / "tuberia").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((dir / "cerrado.txt").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "privado").c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir.ruta().c_str(), 0755), 0);
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    c.reemplazar = true;
    c.texto_reemplazo = "x";
    const Desenlace esperada = ::geteuid() == 0 ? Desenlace::sin_permiso : Desenlace::hecha;
    const auto salida = en_proceso_hijo([&] {
        if (::geteuid() == 0 && !volverse_nadie())
            return 2;
        // The file that could not be opened is told, with why, and so are the dangling link and
        // the folder that could not be entered; the pipe is not.
        InformeDePasada informe = ejecutar_pasada(c);
        std::vector<EntradaIlegible>& ilegibles = informe.ilegibles;
        const std::vector<EntradaIlegible>& carpetas = informe.carpetas_ilegibles;
        const std::vector<Resultado>& r = informe.resultados;
        std::sort(ilegibles.begin(), ilegibles.end(),
                  [](const EntradaIlegible& a, const EntradaIlegible& b) { return a.archivo < b.archivo; });
        if (ilegibles != std::vector<EntradaIlegible>{{"bucle.txt", Ilegible::enlace_roto},
                                                      {"cerrado.txt", Ilegible::sin_permiso},
                                                      {"roto.txt", Ilegible::enlace_roto}})
            return 3;
        if (carpetas != std::vector<EntradaIlegible>{{"privado/", Ilegible::sin_permiso}})
            return 4;
        return r == std::vector<Resultado>{{"bueno.txt", {1}, esperada}} ? 0 : 1;
    });
    if (salida == 2)
        GTEST_SKIP() << "no se puede actuar como un usuario sin privilegios aquí";
    // bueno.txt belongs to another user, in a directory nobody may not write: listed, not rewritten.
    EXPECT_EQ(salida, 0);
    EXPECT_EQ(dir.leer("bueno.txt"), ::geteuid() == 0 ? "hola\n" : "x\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "no_existe"));
}

TEST(Pasada, UnEnlaceADirectorioNoSeRecorre)
{
    DirectorioTemporal dir;
    dir.crear("sub/a.txt", "hola\n");
    std::filesystem::create_symlink("sub", dir / "enlace");
    std::filesystem::create_symlink(".", dir / "sub/yo");
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"sub/a.txt", {1}}}));
}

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
        EntornoPasada trozos;
        trozos.hilos = 3;
        trozos.lectura.tamano_de_trozo = 4096;
        const auto esperado = ejecutar_pasada(c, uno).resultados;
        ASSERT_EQ(esperado.size(), 1u);
        EXPECT_GT(esperado[0].lineas.size(), 1000u);
        EXPECT_EQ(ejecutar_pasada(c, trozos).resultados, esperado);
    }
}

TEST(Pasada, LosNombresRarosSeExaminanYReescribenPorSuNombreReal)
{
    struct Caso {
        const char* nombre;
        std::string archivo;
        std::string en_el_reporte;
    };
    const Caso casos[] = {
        {"espacios", "con espacios .txt", "con espacios .txt"},
        {"salto de linea", "salto\nde linea", "salto\nde linea"},
        {"guion delante", "-n", "-n"},
        {"latin1", "caf\xE9.txt", "café.txt"},
        {"nombre de 255 bytes", std::string(251, 'n') + ".txt", std::string(251, 'n') + ".txt"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear(caso.archivo, "hola\n");
        Criterios c = dir.criterios("hola");
        c.reemplazar = true;
        c.texto_reemplazo = "adiós";
        EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{caso.en_el_reporte, {1}, Desenlace::hecha}}));
        EXPECT_EQ(dir.leer(caso.archivo), "adiós\n");
        EXPECT_EQ(dir.nombres().size(), 1u);
    }
}

// Deeper than the longest path one system call takes: the walk, the search and the rewrite go
// one stretch of directories at a time.
TEST(Pasada, UnaRutaDeMasDe4096BytesSeBuscaYSeReescribe)
{
    DirectorioTemporal dir;
    const std::string tramo(200, 'd');
    std::vector<Descriptor> cadena;
    cadena.emplace_back(::open(dir.ruta().c_str(), O_RDONLY | O_DIRECTORY));
    std::string relativa;
    for (int nivel = 0; nivel < 25; ++nivel) {
        ASSERT_EQ(::mkdirat(cadena.back().get(), tramo.c_str(), 0700), 0);
        cadena.emplace_back(::openat(cadena.back().get(), tramo.c_str(), O_RDONLY | O_DIRECTORY));
        relativa += tramo + "/";
    }
    ASSERT_GT((dir.ruta().string() + "/" + relativa).size(), 4096u);
    {
        Descriptor f(::openat(cadena.back().get(), "hondo.txt", O_WRONLY | O_CREAT, 0644));
        ASSERT_EQ(::write(f.get(), "x\nhola\n", 7), 7);
    }
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    c.reemplazar = true;
    c.texto_reemplazo = "adiós";
    EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{relativa + "hondo.txt", {2}, Desenlace::hecha}}));
    char leido[32] = {};
    {
        Descriptor f(::openat(cadena.back().get(), "hondo.txt", O_RDONLY));
        ASSERT_GT(::read(f.get(), leido, sizeof leido - 1), 0);
    }
    EXPECT_STREQ(leido, "x\nadiós\n");
    // std::filesystem cannot remove what it cannot name: take the chain down from the bottom.
    ::unlinkat(cadena.back().get(), "hondo.txt", 0);
    for (std::size_t k = cadena.size() - 1; k > 0; --k)
        ::unlinkat(cadena[k - 1].get(), tramo.c_str(), AT_REMOVEDIR);
}

TEST(Pasada, EnlacesAbsolutosYFueraDelArbolSeReescribenUnaVezYSiguenSiendoEnlaces)
{
    DirectorioTemporal fuera;
    fuera.crear("lejos.txt", "hola\n");
    DirectorioTemporal dir;
    dir.crear("a.txt", "hola\n");
    std::filesystem::create_symlink(dir / "a.txt", dir / "absoluto.txt");
    std::filesystem::create_symlink(fuera / "lejos.txt", dir / "fuera.txt");
    std::filesystem::create_symlink("fuera.txt", dir / "cadena.txt");
    Criterios c = dir.criterios("hola");
    c.reemplazar = true;
    c.texto_reemplazo = "hola hola";
    EXPECT_EQ(por_archivo(ejecutar_pasada(c).resultados),
              (std::map<std::string, Lineas>{{"a.txt", {1}}, {"absoluto.txt", {1}}, {"fuera.txt", {1}}, {"cadena.txt", {1}}}));
    EXPECT_EQ(dir.leer("a.txt"), "hola hola\n");
    EXPECT_EQ(fuera.leer("lejos.txt"), "hola hola\n");
    for (const char* enlace : {"absoluto.txt", "fuera.txt", "cadena.txt"})
        EXPECT_TRUE(std::filesystem::is_symlink(dir / enlace)) << enlace;
}

// Every file is read as its author wrote it, and a replacement changes only the bytes of its
// occurrences, written in the file's own encoding, or leaves the file as it was and says why.
TEST(Pasada, CadaArchivoSeBuscaYReescribeEnSuPropiaCodificacion)
{
    struct Caso {
        const char* nombre;
        std::string bytes;
        const char* buscar;
        const char* reemplazo;
        Lineas lineas;
        Desenlace desenlace;
        std::string despues;
    };
    const Caso casos[] = {
        {"utf8 sin marca", "uno\r\nEl año\rdos\naño", "año", "mes", {2, 4}, Desenlace::hecha, "uno\r\nEl mes\rdos\nmes"},
        {"utf8 con marca", "\xEF\xBB\xBF" "año\n", "AÑO", "mes", {1}, Desenlace::hecha, "\xEF\xBB\xBF" "mes\n"},
        {"windows-1252", "\x93" "El a\xF1o\x94\r\nfin", "año", "adiós", {1}, Desenlace::hecha,
         "\x93" "El adi\xF3s\x94\r\nfin"},
        {"latin1 con bytes C1", "\x81 A\xD1O \x9F\n\x8D", "año", "€", {1}, Desenlace::hecha, "\x81 \x80 \x9F\n\x8D"},
        {"windows-1252 y griego", "caf\xE9 hola\n", "hola", "Ωμέγα", {1}, Desenlace::no_representable,
         "caf\xE9 hola\n"},
        {"utf8 con una linea heredada", "ñandú\r\nma\xF1" "ana\n", "MAÑANA", "hoy", {2}, Desenlace::hecha,
         "ñandú\r\nhoy\n"},
        {"utf16 le con pares y byte impar", utf16(u"hola a\u00F1o\r\n\U0001F600 a\u00F1o", false) + "z", "año",
         "adiós", {1, 2}, Desenlace::hecha, utf16(u"hola adi\u00F3s\r\n\U0001F600 adi\u00F3s", false) + "z"},
        {"utf16 be", utf16(u"uno\rdos HOLA\n", true), "hola", "Ω", {2}, Desenlace::hecha,
         utf16(u"uno\rdos \u03A9\n", true)},
        {"binario", std::string("PK\0\0hola\n", 9), "hola", "adiós", {1}, Desenlace::archivo_binario,
         std::string("PK\0\0hola\n", 9)},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("f.txt", caso.bytes);
        Criterios c = dir.criterios(caso.buscar);
        EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"f.txt", caso.lineas}}));
        c.reemplazar = true;
        c.texto_reemplazo = caso.reemplazo;
        EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"f.txt", caso.lineas, caso.desenlace}}));
        EXPECT_EQ(dir.leer("f.txt"), caso.despues);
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

TEST(Pasada, ElModoDependeDeReemplazarYDelCaso)
{
    struct Caso {
        bool reemplazar;
        bool sensible;
        const char* modo;
    };
    for (const Caso caso : {Caso{true, true, "Reemplazo activo"}, Caso{true, false, "Reemplazo activo"},
                            Caso{false, true, "Sensible a Mayús/Minús"}, Caso{false, false, "Insensible"}}) {
        Criterios c;
        c.reemplazar = caso.reemplazar;
        c.case_sensitive = caso.sensible;
        EXPECT_EQ(elegir_modo(c), caso.modo);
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

// A large file found to hold the text starts its rewrite while the rest is still searched: the
// new bytes, the entries and the progress are those of a pass that searched everything first,
// under every name of the file, and a file refused for a NUL byte far from its start is told so.
// A file with hard links is rewritten in place only once the search is over. A pass stopped
// meanwhile leaves every file as it was, and nothing beside them.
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

// A folder mounted inside its own subtree is met again on the way down: the walk does not enter
// it a second time, and ends.
TEST(Pasada, UnaCarpetaQueEsSuPropioAncestroNoSeRecorreOtraVez)
{
    DirectorioTemporal dir;
    dir.crear("arriba/a.txt", "hola\n");
    dir.crear("arriba/abajo/b.txt", "hola\n");
    std::filesystem::create_directory(dir / "arriba/abajo/bucle");
    if (::mount((dir / "arriba").c_str(), (dir / "arriba/abajo/bucle").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no se puede montar aquí (hace falta ser root)";
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    const auto resultados = ejecutar_pasada(c).resultados;
    ::umount2((dir / "arriba/abajo/bucle").c_str(), MNT_DETACH);
    EXPECT_EQ(por_archivo(resultados), (std::map<std::string, Lineas>{{"arriba/a.txt", {1}}, {"arriba/abajo/b.txt", {1}}}));
}

} // namespace
