// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// What a pass finds and lists: each file with its lines, in its own encoding and by its real
// name, what cannot be opened, links and loops, and the mode it reports.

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

// Runs one set of criteria over the same tree again and again, changing one field at a time. The
// bytes of prog.exe would match, so its absence from the lists shows that something other than its
// content kept it out.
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
    // With two files the comparison goes through a map, so the test does not depend on the order
    // in which the pass reports them.
    EXPECT_EQ(por_archivo(ejecutar_pasada(c).resultados), (std::map<std::string, Lineas>{{"a.txt", {3, 7}}, {"sub/c.txt", {1}}}));

    c.case_sensitive = true;
    EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"a.txt", {3, 7}}}));

    // A search text with bytes that are not UTF-8 is read like a file would be.
    dir.crear("d.txt", "x\nel a\xF1o\n");
    // 0xF1 followed by a plain "o" is not valid UTF-8, but it is ñ in Latin-1 and Windows-1252.
    // The search stays case-sensitive here, and both sides are lower case.
    c.texto_buscar = "a\xF1o";
    EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"d.txt", {2}}}));
}

// The replacement must not contain the searched text, or the second pass, which runs with the same
// criteria, would find it again.
TEST(Pasada, ReemplazaYUnaSegundaPasadaYaNoEncuentraNada)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "Hola\r\nmundo\rHOLA\n");
    dir.crear("b.txt", "sin nada\r\n");
    Criterios c = dir.criterios("hola");
    c.reemplazar = true;
    c.texto_reemplazo = "adiós";
    EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"a.txt", {1, 3}, Desenlace::hecha}}));
    // All three line endings survive as they were, and the replacement goes in as given whatever
    // the case of the text it replaces.
    EXPECT_EQ(dir.leer("a.txt"), "adiós\r\nmundo\radiós\n");
    EXPECT_EQ(dir.leer("b.txt"), "sin nada\r\n");
    EXPECT_TRUE(ejecutar_pasada(c).resultados.empty());
}

// A byte-order mark is no text: it is neither found nor replaced, and stays at the start.
TEST(Pasada, LaMarcaDeOrdenDeBytesNoEsTexto)
{
    struct Caso {
        const char* nombre;
        // A std::string with an explicit length where needed, since the UTF-16 bytes contain a NUL
        // that would cut a plain C string short.
        std::string bytes;
        const char* buscar;
        bool hallado;
        std::string despues;
    };
    // The literals are split after \xBF because a following "a" would be read as one more hex
    // digit. The last two cases search for ÿþ and ï, which is how the bytes FF FE and the byte EF
    // read in Latin-1: a file that is only a mark must not fall back to being read that way.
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
        // The listing and the bytes are checked apart, so a mark that is matched but not replaced,
        // or dropped without being listed, fails too.
        EXPECT_EQ(ejecutar_pasada(c).resultados.size(), caso.hallado ? 1u : 0u);
        EXPECT_EQ(dir.leer("f.txt"), caso.despues);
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
    // Opening a pipe to read blocks until someone writes to it, so a pass that opened this one
    // could hang.
    ASSERT_EQ(::mkfifo((dir / "tuberia").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((dir / "cerrado.txt").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "privado").c_str(), 0), 0);
    // Others may enter and list the directory but not write in it. When the test starts as root,
    // the child can then read bueno.txt but cannot put a new file beside it.
    ASSERT_EQ(::chmod(dir.ruta().c_str(), 0755), 0);
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    c.reemplazar = true;
    c.texto_reemplazo = "x";
    // Decided before the child gives up its privileges: started as root, the child is no longer
    // the owner and is refused; otherwise it owns the files and the rewrite succeeds.
    const Desenlace esperada = ::geteuid() == 0 ? Desenlace::sin_permiso : Desenlace::hecha;
    // Permission bits do not stop root, so the pass runs in a child that first becomes an
    // unprivileged user. The outcome comes back as a number: 0 is success, 2 means the user could
    // not be changed, and 3, 4 and 1 tell which of the three lists differed.
    const auto salida = en_proceso_hijo([&] {
        if (::geteuid() == 0 && !volverse_nadie())
            return 2;
        // The file that could not be opened is told, with why, and so are the dangling link and
        // the folder that could not be entered; the pipe is not.
        InformeDePasada informe = ejecutar_pasada(c);
        std::vector<EntradaIlegible>& ilegibles = informe.ilegibles;
        const std::vector<EntradaIlegible>& carpetas = informe.carpetas_ilegibles;
        const std::vector<Resultado>& r = informe.resultados;
        // Sorted by name so that the comparison does not depend on the order of the walk.
        std::sort(ilegibles.begin(), ilegibles.end(),
                  [](const EntradaIlegible& a, const EntradaIlegible& b) { return a.archivo < b.archivo; });
        // A link that points to itself is told in the same way as one whose target does not exist.
        if (ilegibles != std::vector<EntradaIlegible>{{"bucle.txt", Ilegible::enlace_roto},
                                                      {"cerrado.txt", Ilegible::sin_permiso},
                                                      {"roto.txt", Ilegible::enlace_roto}})
            return 3;
        // The folder is named with a trailing slash. The file inside it appears in no list,
        // because the walk never gets to see it.
        if (carpetas != std::vector<EntradaIlegible>{{"privado/", Ilegible::sin_permiso}})
            return 4;
        return r == std::vector<Resultado>{{"bueno.txt", {1}, esperada}} ? 0 : 1;
    });
    if (salida == 2)
        GTEST_SKIP() << "no se puede actuar como un usuario sin privilegios aquí";
    // bueno.txt belongs to another user, in a directory nobody may not write: listed, not rewritten.
    EXPECT_EQ(salida, 0);
    EXPECT_EQ(dir.leer("bueno.txt"), ::geteuid() == 0 ? "hola\n" : "x\n");
    // Rewriting through the dangling link must not create its target.
    EXPECT_FALSE(std::filesystem::exists(dir / "no_existe"));
}

// Following "enlace" would list a.txt a second time, and "sub/yo" points to its own folder, so
// following it would lead down sub/yo/yo and so on.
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

TEST(Pasada, LosNombresRarosSeExaminanYReescribenPorSuNombreReal)
{
    struct Caso {
        const char* nombre;
        // The bytes of the name on disk, used to create the file and read it back; the next field
        // is the UTF-8 text that the entry must carry. They differ only in the Latin-1 case.
        std::string archivo;
        std::string en_el_reporte;
    };
    // The last name has 251 + 4 = 255 bytes, the longest that common Linux file systems take, so a
    // temporary name made by adding to it would be refused.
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
        // One name left means that no temporary file remains and that no second file was made
        // under the reported name.
        EXPECT_EQ(dir.nombres().size(), 1u);
    }
}

// Deeper than the longest path one system call takes: the walk, the search and the rewrite go
// one stretch of directories at a time.
TEST(Pasada, UnaRutaDeMasDe4096BytesSeBuscaYSeReescribe)
{
    DirectorioTemporal dir;
    const std::string tramo(200, 'd');
    // Keeps every level open, so each directory is made and opened relative to its parent and no
    // call is given the whole path.
    std::vector<Descriptor> cadena;
    cadena.emplace_back(::open(dir.ruta().c_str(), O_RDONLY | O_DIRECTORY));
    std::string relativa;
    for (int nivel = 0; nivel < 25; ++nivel) {
        ASSERT_EQ(::mkdirat(cadena.back().get(), tramo.c_str(), 0700), 0);
        cadena.emplace_back(::openat(cadena.back().get(), tramo.c_str(), O_RDONLY | O_DIRECTORY));
        relativa += tramo + "/";
    }
    // 25 levels of 200 letters and a slash make 5025 bytes, before the temporary directory's own
    // path is added.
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
    // Zeroed and read with one byte to spare, so the text always ends in a NUL for the comparison
    // below.
    char leido[32] = {};
    {
        // Opened again by name, since a rewrite puts a new file in the place of the old one.
        Descriptor f(::openat(cadena.back().get(), "hondo.txt", O_RDONLY));
        ASSERT_GT(::read(f.get(), leido, sizeof leido - 1), 0);
    }
    EXPECT_STREQ(leido, "x\nadiós\n");
    // std::filesystem cannot remove what it cannot name: take the chain down from the bottom.
    ::unlinkat(cadena.back().get(), "hondo.txt", 0);
    // Entry k - 1 is the parent of level k. The loop stops before entry 0, the temporary directory
    // itself, which is not part of the chain.
    for (std::size_t k = cadena.size() - 1; k > 0; --k)
        ::unlinkat(cadena[k - 1].get(), tramo.c_str(), AT_REMOVEDIR);
}

// Four names lead to two files, one of them outside the searched tree. The replacement contains
// the searched text, so rewriting once per name would leave "hola hola hola hola".
TEST(Pasada, EnlacesAbsolutosYFueraDelArbolSeReescribenUnaVezYSiguenSiendoEnlaces)
{
    DirectorioTemporal fuera;
    fuera.crear("lejos.txt", "hola\n");
    DirectorioTemporal dir;
    dir.crear("a.txt", "hola\n");
    std::filesystem::create_symlink(dir / "a.txt", dir / "absoluto.txt");
    std::filesystem::create_symlink(fuera / "lejos.txt", dir / "fuera.txt");
    // A link to a link: cadena.txt reaches lejos.txt through fuera.txt.
    std::filesystem::create_symlink("fuera.txt", dir / "cadena.txt");
    Criterios c = dir.criterios("hola");
    c.reemplazar = true;
    c.texto_reemplazo = "hola hola";
    EXPECT_EQ(por_archivo(ejecutar_pasada(c).resultados),
              (std::map<std::string, Lineas>{{"a.txt", {1}}, {"absoluto.txt", {1}}, {"fuera.txt", {1}}, {"cadena.txt", {1}}}));
    EXPECT_EQ(dir.leer("a.txt"), "hola hola\n");
    EXPECT_EQ(fuera.leer("lejos.txt"), "hola hola\n");
    // The new bytes must go to the file at the end of each link; putting them at the link's own
    // name would turn it into a regular file.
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
    // In the Latin-1 case € is written as 0x80, its Windows-1252 byte, and the bytes around it
    // stay. Greek letters have no byte in that encoding, so that file is refused whole. A single
    // line that is not UTF-8 is still matched inside a UTF-8 file, and the odd byte "z" after the
    // UTF-16 text is kept. The binary file is listed with its line but not rewritten.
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
        // The plain search goes first, while the bytes are untouched; the replacing pass must then
        // list the same lines, those from before its rewrite.
        EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"f.txt", caso.lineas}}));
        c.reemplazar = true;
        c.texto_reemplazo = caso.reemplazo;
        EXPECT_EQ(ejecutar_pasada(c).resultados, (std::vector<Resultado>{{"f.txt", caso.lineas, caso.desenlace}}));
        EXPECT_EQ(dir.leer("f.txt"), caso.despues);
    }
}

TEST(Pasada, ElModoDependeDeReemplazarYDelCaso)
{
    struct Caso {
        bool reemplazar;
        bool sensible;
        const char* modo;
    };
    // The four pairs of flags are all covered: replacing decides the text by itself, and case only
    // matters when nothing is replaced.
    for (const Caso caso : {Caso{true, true, "Reemplazo activo"}, Caso{true, false, "Reemplazo activo"},
                            Caso{false, true, "Sensible a Mayús/Minús"}, Caso{false, false, "Insensible"}}) {
        Criterios c;
        c.reemplazar = caso.reemplazar;
        c.case_sensitive = caso.sensible;
        EXPECT_EQ(elegir_modo(c), caso.modo);
    }
}

// A folder mounted inside its own subtree is met again on the way down: the walk does not enter
// it a second time, and ends.
TEST(Pasada, UnaCarpetaQueEsSuPropioAncestroNoSeRecorreOtraVez)
{
    DirectorioTemporal dir;
    dir.crear("arriba/a.txt", "hola\n");
    dir.crear("arriba/abajo/b.txt", "hola\n");
    std::filesystem::create_directory(dir / "arriba/abajo/bucle");
    // A bind mount shows the folder as a real directory with the same device and inode, not as a
    // link, so the rule that skips links does not stop the walk here. Entering it would list the
    // files again, as arriba/abajo/bucle/a.txt for one.
    if (::mount((dir / "arriba").c_str(), (dir / "arriba/abajo/bucle").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no se puede montar aquí (hace falta ser root)";
    Criterios c = dir.criterios("hola");
    c.incluir_subdirs = true;
    // The entries are kept in a variable so that the mount is undone before they are checked and
    // before the temporary directory goes away.
    const auto resultados = ejecutar_pasada(c).resultados;
    ::umount2((dir / "arriba/abajo/bucle").c_str(), MNT_DETACH);
    EXPECT_EQ(por_archivo(resultados), (std::map<std::string, Lineas>{{"arriba/a.txt", {1}}, {"arriba/abajo/b.txt", {1}}}));
}

} // namespace
