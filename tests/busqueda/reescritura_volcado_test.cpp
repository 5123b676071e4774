// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Memory and the device: a rewrite that runs out of either, how new content reaches the disk
// (flushed before it takes the old one's place, large files past the cache, folders flushed
// once per batch), and a flush or a close that fails.

#include "escritura/reescritura.h"

#include "descriptor.h"
#include "escritura/diario.h"
#include "escritura/reemplazo.h"
#include "pasada/pasada.h"

#include "directorio_temporal.h"
#include "proceso_hijo.h"
#include "reescritura_de_prueba.h"
#include "utf16_de_prueba.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include <fcntl.h>

#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Running out of memory while the new content is made leaves the file as it was, and no
// temporary file, whichever way it was being rewritten.
TEST(Reescritura, SinMemoriaParaElContenidoNuevoNadaCambia)
{
    for (const bool varios_nombres : {false, true}) {
        SCOPED_TRACE(varios_nombres ? "en sitio" : "con renombre");
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        if (varios_nombres)
            std::filesystem::create_hard_link(dir / "f", dir / "g");
        const ContenidoNuevo sin_memoria = [](int, const SalidaDeContenido& salida) -> DesenlaceDelContenido {
            salida.escribir("a medias");
            throw std::bad_alloc();
        };
        EXPECT_THROW(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), sin_memoria), std::bad_alloc);
        EXPECT_EQ(dir.leer("f"), viejo);
        EXPECT_EQ(dir.nombres().size(), varios_nombres ? 2u : 1u);
    }
}

// A small file system that really fills up: needs the right to mount, as CI has it.
TEST(Reescritura, UnTmpfsLlenoNoAcortaElArchivo)
{
    DirectorioTemporal dir;
    const auto punto = dir / "lleno";
    std::filesystem::create_directory(punto);
    if (::mount("tmpfs", punto.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no se puede montar un tmpfs aquí (hace falta ser root)";
    const std::string lleno(40 * 1024, 'v');
    // More than the free room even for the part beyond the old size.
    const std::string mas_grande(70 * 1024, 'n');
    for (const bool varios_nombres : {false, true}) {
        SCOPED_TRACE(varios_nombres ? "en sitio" : "con renombre");
        dir.crear("lleno/f", lleno);
        if (varios_nombres)
            std::filesystem::create_hard_link(punto / "f", punto / "g");
        EXPECT_EQ(reescribir(punto / "f", mas_grande), Desenlace::disco_lleno);
        EXPECT_TRUE(dir.leer("lleno/f") == lleno);
        EXPECT_EQ(dir.nombres("lleno").size(), varios_nombres ? 2u : 1u);
        std::filesystem::remove(punto / "f");
        std::filesystem::remove(punto / "g");
    }
    ::umount2(punto.c_str(), MNT_DETACH);
}

// A flush the device refuses is a failed rewrite: the old bytes stay, nothing but a journal is left beside
// them, and the cause is told. Flushing the folder after the swap is not: the file is in place.
TEST(Reescritura, UnFalloAlVolcarAlDiscoDejaElArchivoViejo)
{
    for (const bool varios_nombres : {false, true}) {
        SCOPED_TRACE(varios_nombres ? "en sitio" : "con renombre");
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        if (varios_nombres)
            std::filesystem::create_hard_link(dir / "f", dir / "g");
        // In place, only the file's own flushes fail: its journal is whole, named and flushed.
        const ino_t del_archivo = estado_de(dir / "f").st_ino;
        OperacionesDelSistema falla = operaciones_del_sistema();
        falla.sincronizar = [&](int d) {
            struct stat estado;
            ::fstat(d, &estado);
            if (S_ISDIR(estado.st_mode) || (varios_nombres && estado.st_ino != del_archivo))
                return ::fsync(d);
            errno = EIO;
            return -1;
        };
        EXPECT_EQ(reescribir(dir / "f", nuevo, falla), Desenlace::error_de_escritura);
        EXPECT_EQ(dir.leer("f"), viejo);
        // In place, the old bytes written back cannot be flushed either: their journal stays.
        const std::vector<std::string> quedan =
            varios_nombres ? std::vector<std::string>{"f", "f.tesmivar-diario", "g"} : std::vector<std::string>{"f"};
        EXPECT_EQ(dir.nombres(), quedan);
    }
}

// What reaches the device, in order: the new content, then, once it has taken the old one's
// place, the folder.
TEST(Reescritura, ElContenidoNuevoSeVuelcaAntesDeColocarloYLaCarpetaDespues)
{
    DirectorioTemporal dir;
    dir.crear("f", viejo);
    std::vector<std::string> pasos;
    OperacionesDelSistema anota = operaciones_del_sistema();
    anota.sincronizar = [&](int d) {
        struct stat estado;
        ::fstat(d, &estado);
        pasos.push_back(S_ISDIR(estado.st_mode) ? "carpeta" : "archivo");
        return ::fsync(d);
    };
    anota.intercambiar = [&](int directorio, const char* temporal, const char* destino) {
        pasos.push_back("sustituir");
        return operaciones_del_sistema().intercambiar(directorio, temporal, destino);
    };
    ASSERT_EQ(reescribir(dir / "f", nuevo, anota), Desenlace::hecha);
    EXPECT_EQ(pasos, (std::vector<std::string>{"archivo", "sustituir", "carpeta"}));
    EXPECT_EQ(dir.leer("f"), nuevo);
}

// Whether `dir`'s file system takes writes past its cache.
bool escribe_sin_cache(const DirectorioTemporal& dir)
{
    dir.crear("sonda", "");
    const Descriptor d(::open((dir / "sonda").c_str(), O_WRONLY | O_CLOEXEC));
    const bool si = d && operaciones_del_sistema().sin_cache(d.get(), true);
    std::filesystem::remove(dir / "sonda");
    return si;
}

// A large file's way to the device starts while it is written, or copied from the old one, not
// only once it is whole, so that its flush finds little left; a small file's starts once. Past the
// cache, each write going to the device at once, where the file system takes such writes, else
// through the cache with its write-back started every few megabytes. Either way the new file
// leaves writing through the cache.
TEST(Reescritura, UnArchivoGrandeEmpiezaAVolcarseMientrasSeEscribe)
{
    for (const std::size_t tamano : {std::size_t(1) << 10, std::size_t(40) << 20}) {
        for (const bool copiado : {false, true}) {
            for (const bool con_cache : {false, true}) {
                SCOPED_TRACE(std::string(copiado ? "copiado" : "escrito") + (con_cache ? ", por la caché" : ""));
                DirectorioTemporal dir;
                const bool sin_cache = !con_cache && tamano > (std::size_t(8) << 20) && escribe_sin_cache(dir);
                dir.crear("f", std::string(tamano, 'a'));
                int empezados = 0;
                std::size_t directos = 0, por_la_cache = 0;
                bool queda_sin_cache = false;
                OperacionesDelSistema anota = operaciones_del_sistema();
                anota.empezar_volcado = [&](int d) {
                    ++empezados;
                    queda_sin_cache = (::fcntl(d, F_GETFL) & O_DIRECT) != 0;
                    operaciones_del_sistema().empezar_volcado(d);
                };
                anota.escribir = [&](int d, const void* datos, std::size_t largo) -> std::int64_t {
                    if ((::fcntl(d, F_GETFL) & O_DIRECT) != 0 && largo % 4096 == 0)
                        ++directos;
                    else
                        ++por_la_cache;
                    return ::write(d, datos, largo);
                };
                if (con_cache)
                    anota.sin_cache = [](int, bool si) { return !si; };
                const std::string pedazo(std::size_t(1) << 20, 'b');
                const ContenidoNuevo por_pedazos = [&](int, const SalidaDeContenido& salida) {
                    if (copiado)
                        return escrito_si(salida.conservar(0, tamano));
                    for (std::size_t hecho = 0; hecho < tamano; hecho += pedazo.size())
                        if (!salida.escribir(
                                std::string_view(pedazo).substr(0, std::min(pedazo.size(), tamano - hecho))))
                            return escrito_si(false);
                    return escrito_si(true);
                };
                ASSERT_EQ(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), por_pedazos, anota),
                          Desenlace::hecha);
                EXPECT_TRUE(dir.leer("f") == std::string(tamano, copiado ? 'a' : 'b'));
                EXPECT_FALSE(queda_sin_cache);
                if (sin_cache) {
                    EXPECT_GE(directos, 4u);
                    EXPECT_EQ(por_la_cache, 0u);
                } else {
                    EXPECT_EQ(directos, 0u);
                    if (tamano < (std::size_t(8) << 20))
                        EXPECT_EQ(empezados, 1);
                    else
                        EXPECT_GE(empezados, 4) << tamano;
                }
            }
        }
    }
}

// A large file written past the cache in whole blocks gets exactly its new bytes: occurrences
// across the edge of a block, a last block padded and cut back, a content made again from the
// start (shorter than what was written of it before), a write past the cache that the system
// refuses (written through the cache instead). A write that fails for want of room, or memory
// that runs out while a block is being written, leaves the old file and nothing beside it.
// Long: one table of contents and failures, over one large file written out by hand.
TEST(Reescritura, UnArchivoGrandeSeEscribeEnBloquesFueraDeLaCache)
{
    const std::size_t tanda = std::size_t(8) << 20;
    std::string relleno;
    while (relleno.size() < tanda - 1000)
        relleno += "línea sin nada, y otra más\n";
    relleno.resize(tanda - 1000);
    // "año" over the edge of the first block, once the first one shrank by a byte.
    const std::string utf8 = "año " + relleno + std::string(995, 'x') + "año" + relleno + relleno + "y el año";
    const Patron patron("año", true);
    const std::string primero(2 * tanda + 5000, 'p'), segundo(tanda, 's');
    const ContenidoNuevo dos_veces = [&](int, const SalidaDeContenido& salida) {
        return escrito_si(salida.escribir(primero) && salida.reiniciar() && salida.escribir(segundo));
    };
    using Escribir = std::function<std::int64_t(int d, const void* datos, std::size_t largo, int antes)>;
    const Escribir del_sistema = [](int d, const void* datos, std::size_t largo, int) -> std::int64_t {
        return ::write(d, datos, largo);
    };
    enum class Escritas { fuera_de_la_cache, por_la_cache, como_sea };
    struct Caso {
        const char* nombre;
        std::string bytes;
        Escribir escribir;
        Desenlace desenlace;
        Escritas escritas;
        const ContenidoNuevo* contenido = nullptr;
        // The new bytes, written out by hand where given.
        std::string esperado = {};
    };
    const Caso casos[] = {
        {"utf-8", utf8, del_sistema, Desenlace::hecha, Escritas::fuera_de_la_cache, nullptr,
         "mes " + relleno + std::string(995, 'x') + "mes" + relleno + relleno + "y el mes"},
        {"justo tres tandas", "año" + std::string(3 * tanda - 3, 'z'), del_sistema, Desenlace::hecha,
         Escritas::fuera_de_la_cache},
        {"un byte heredado tras la primera tanda", utf8 + "\xE9", del_sistema, Desenlace::hecha,
         Escritas::fuera_de_la_cache},
        {"hecho de nuevo, más corto", utf8, del_sistema, Desenlace::hecha, Escritas::fuera_de_la_cache, &dos_veces,
         segundo},
        {"sin caché rechazada", utf8,
         [](int d, const void* datos, std::size_t largo, int) -> std::int64_t {
             if ((::fcntl(d, F_GETFL) & O_DIRECT) != 0) {
                 errno = EINVAL;
                 return -1;
             }
             return ::write(d, datos, largo);
         },
         Desenlace::hecha, Escritas::por_la_cache},
        {"disco lleno en la segunda tanda", utf8,
         [](int d, const void* datos, std::size_t largo, int antes) -> std::int64_t {
             if (antes > 0) {
                 errno = ENOSPC;
                 return -1;
             }
             return ::write(d, datos, largo);
         },
         Desenlace::disco_lleno, Escritas::como_sea},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        if (!escribe_sin_cache(dir))
            GTEST_SKIP() << "this file system takes no writes past its cache";
        dir.crear("f", caso.bytes);
        int llamadas = 0;
        std::size_t fuera_de_la_cache = 0, por_la_cache = 0;
        OperacionesDelSistema ops = operaciones_del_sistema();
        ops.escribir = [&](int d, const void* datos, std::size_t largo) {
            const bool directa = (::fcntl(d, F_GETFL) & O_DIRECT) != 0;
            const std::int64_t n = caso.escribir(d, datos, largo, llamadas++);
            if (n > 0)
                ++(directa ? fuera_de_la_cache : por_la_cache);
            return n;
        };
        const ContenidoNuevo reemplazado = [&](int origen, const SalidaDeContenido& salida) {
            return escribir_reemplazado(origen, patron, "mes", salida, pieza_de_reemplazo);
        };
        const ContenidoNuevo& contenido = caso.contenido ? *caso.contenido : reemplazado;
        EXPECT_EQ(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), contenido, ops), caso.desenlace);
        if (caso.escritas == Escritas::fuera_de_la_cache) {
            EXPECT_GT(fuera_de_la_cache, 0u);
            EXPECT_EQ(por_la_cache, 0u);
        } else if (caso.escritas == Escritas::por_la_cache) {
            EXPECT_EQ(fuera_de_la_cache, 0u);
            EXPECT_GT(por_la_cache, 0u);
        }
        std::string esperado = caso.bytes;
        if (caso.desenlace == Desenlace::hecha)
            esperado =
                !caso.esperado.empty() ? caso.esperado : contenido_reemplazado(caso.bytes, patron, "mes").value();
        EXPECT_TRUE(dir.leer("f") == esperado);
        EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
    }

    SCOPED_TRACE("sin memoria con una tanda en camino");
    DirectorioTemporal dir;
    dir.crear("f", utf8);
    const ContenidoNuevo sin_memoria = [&](int, const SalidaDeContenido& salida) -> DesenlaceDelContenido {
        if (!salida.escribir(primero))
            return escrito_si(false);
        throw std::bad_alloc();
    };
    EXPECT_THROW(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), sin_memoria), std::bad_alloc);
    EXPECT_TRUE(dir.leer("f") == utf8);
    EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
}

// The new bytes of a file rewritten in place are on disk once written and flushed: an error that
// only closing reports does not make the report say the file kept its old bytes.
TEST(Reescritura, UnCierreFallidoTrasEscribirEnSitioCuentaComoHecha)
{
    DirectorioTemporal dir;
    dir.crear("f", viejo);
    std::filesystem::create_hard_link(dir / "f", dir / "g");
    OperacionesDelSistema falla = operaciones_del_sistema();
    falla.cerrar = [](int d) {
        ::close(d);
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(reescribir(dir / "f", nuevo, falla), Desenlace::hecha);
    EXPECT_EQ(dir.leer("g"), nuevo);
}

// Rewrites many files through `operaciones`, each from `viejo` to `nuevo`.
std::vector<Desenlace> reescribir_en_lotes(const DirectorioTemporal& dir, const std::vector<std::string>& nombres,
                                           const OperacionesDelSistema& operaciones)
{
    RepartoDeReescritura reparto;
    reparto.hilos = 4;
    return reescribir_varios(
        nombres.size(),
        [&](std::size_t i) {
            return ArchivoPorReescribir{dir / nombres[i], identidad_actual(dir / nombres[i]), fijo(nuevo), {}};
        },
        reparto, operaciones);
}

// Many files: each new file is flushed before it is put in place, no more than
// `lote_maximo_archivos` wait between their making and their swap, and the folder is flushed
// once, after the last.
TEST(Reescritura, VariosArchivosSeVuelcanPorLotesYLaCarpetaUnaVezAlFinal)
{
    DirectorioTemporal dir;
    std::vector<std::string> nombres;
    for (int i = 0; i < 1100; ++i) {
        nombres.push_back(std::string(1, 'f').append(std::to_string(i)));
        dir.crear(nombres.back(), viejo);
    }
    std::mutex cerrojo;
    std::string pasos;
    std::set<ino_t> volcados;
    // The new files written and not yet in place, and the most there were at once.
    std::set<ino_t> en_vuelo;
    std::size_t mas_en_vuelo = 0;
    bool colocado_sin_volcar = false;
    OperacionesDelSistema anota = operaciones_del_sistema();
    anota.escribir = [&](int d, const void* datos, std::size_t largo) {
        struct stat estado;
        ::fstat(d, &estado);
        {
            const std::lock_guard bloqueo(cerrojo);
            en_vuelo.insert(estado.st_ino);
            mas_en_vuelo = std::max(mas_en_vuelo, en_vuelo.size());
        }
        return operaciones_del_sistema().escribir(d, datos, largo);
    };
    anota.sincronizar = [&](int d) {
        struct stat estado;
        ::fstat(d, &estado);
        const std::lock_guard bloqueo(cerrojo);
        pasos += S_ISDIR(estado.st_mode) ? 'C' : 'v';
        volcados.insert(estado.st_ino);
        return ::fsync(d);
    };
    anota.intercambiar = [&](int d, const char* temporal, const char* destino) {
        struct stat estado;
        const bool hay = ::fstatat(d, temporal, &estado, AT_SYMLINK_NOFOLLOW) == 0;
        {
            const std::lock_guard bloqueo(cerrojo);
            pasos += 'c';
            if (!hay || volcados.count(estado.st_ino) == 0)
                colocado_sin_volcar = true;
            en_vuelo.erase(estado.st_ino);
        }
        return operaciones_del_sistema().intercambiar(d, temporal, destino);
    };
    const std::vector<Desenlace> desenlaces = reescribir_en_lotes(dir, nombres, anota);
    EXPECT_EQ(std::count(desenlaces.begin(), desenlaces.end(), Desenlace::hecha), 1100);
    EXPECT_EQ(dir.leer("f1099"), nuevo);
    EXPECT_FALSE(colocado_sin_volcar);
    // Every file flushed and put in place once, the folder flushed once at the end, and never more
    // new files waiting than a killed process may leave.
    ASSERT_FALSE(pasos.empty());
    EXPECT_EQ(pasos.back(), 'C');
    EXPECT_EQ(std::count(pasos.begin(), pasos.end(), 'C'), 1);
    EXPECT_EQ(std::count(pasos.begin(), pasos.end(), 'v'), 1100);
    EXPECT_EQ(std::count(pasos.begin(), pasos.end(), 'c'), 1100);
    EXPECT_LE(mas_en_vuelo, lote_maximo_archivos);
    EXPECT_GE(mas_en_vuelo, 2u);
}

// A flush that fails costs that file only: its new content goes, its old bytes stay, and the error
// is told once, never tried again; the rest of its batch is put in place.
TEST(Reescritura, UnVolcadoQueFallaDejaEseArchivoComoEraYLosDemasSeReescriben)
{
    DirectorioTemporal dir;
    const std::vector<std::string> nombres{"a", "b", "c"};
    for (const std::string& n : nombres)
        dir.crear(n, viejo);
    std::atomic<int> volcados{0};
    OperacionesDelSistema falla_el_primero = operaciones_del_sistema();
    falla_el_primero.sincronizar = [&](int d) {
        struct stat estado;
        if (::fstat(d, &estado) == 0 && S_ISREG(estado.st_mode) && volcados.fetch_add(1) == 0) {
            errno = EIO;
            return -1;
        }
        return ::fsync(d);
    };
    const std::vector<Desenlace> desenlaces = reescribir_en_lotes(dir, nombres, falla_el_primero);
    EXPECT_EQ(volcados, 3);
    std::string contenidos;
    for (std::size_t i = 0; i < nombres.size(); ++i) {
        const bool fallo = desenlaces[i] == Desenlace::error_de_escritura;
        EXPECT_TRUE(fallo || desenlaces[i] == Desenlace::hecha) << nombres[i];
        EXPECT_EQ(dir.leer(nombres[i]), fallo ? viejo : nuevo) << nombres[i];
        contenidos += fallo ? 'v' : 'n';
    }
    EXPECT_EQ(std::count(contenidos.begin(), contenidos.end(), 'v'), 1);
    EXPECT_EQ(dir.nombres(), nombres);
}

} // namespace
