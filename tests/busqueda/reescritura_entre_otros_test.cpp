// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// A rewrite beside other users, other programs and other file systems: their links, their
// folders, their files put in place meanwhile, a FUSE mount.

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

// A link that another user leaves in a folder they may write never makes this user's pass write a
// file of someone else's: a link is followed for writing only when it is its target's owner's or
// this user's, every link on the way.
TEST(Reescritura, UnEnlaceDeOtroUsuarioNoLlevaAEscribirFuera)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "hace falta ser root para dejar enlaces de otro usuario";
    DirectorioTemporal dir;
    dir.crear("fuera/secreto", viejo);
    ASSERT_EQ(::chmod((dir / "fuera/secreto").c_str(), 0600), 0);
    dir.crear("fuera/propio", viejo);
    dir.crear("fuera/de_nadie", viejo);
    ASSERT_EQ(::chown((dir / "fuera/de_nadie").c_str(), 65534, 65534), 0);
    std::filesystem::create_directories(dir / "web");
    const auto enlazar = [&](const std::filesystem::path& destino, const std::string& nombre, bool de_nadie) {
        std::filesystem::create_symlink(destino, dir / "web" / nombre);
        if (de_nadie) {
            ASSERT_EQ(::lchown((dir / "web" / nombre).c_str(), 65534, 65534), 0);
        }
    };
    enlazar(dir / "fuera/secreto", "pagina.html", true);
    enlazar("pagina.html", "cadena.html", false);
    enlazar(dir / "fuera/propio", "propio.html", false);
    enlazar(dir / "fuera/de_nadie", "suyo.html", true);
    const std::pair<const char*, Desenlace> casos[] = {
        {"pagina.html", Desenlace::enlace_ajeno},
        {"cadena.html", Desenlace::enlace_ajeno},
        {"propio.html", Desenlace::hecha},
        {"suyo.html", Desenlace::hecha},
    };
    for (const auto& [nombre, esperada] : casos) {
        SCOPED_TRACE(nombre);
        EXPECT_EQ(reescribir(dir / "web" / nombre, nuevo), esperada);
    }
    EXPECT_EQ(dir.leer("fuera/secreto"), viejo);
    EXPECT_EQ(dir.leer("fuera/propio"), nuevo);
    EXPECT_EQ(dir.leer("fuera/de_nadie"), nuevo);
    EXPECT_EQ(estado_de(dir / "fuera/de_nadie").st_uid, 65534u);
}

// A file this user may write, in a folder that takes no new file: refused with that reason, by a new
// file and in place alike, and nothing changes.
TEST(Reescritura, UnaCarpetaSinArchivosNuevosSeDiceComoTal)
{
    DirectorioTemporal dir;
    ASSERT_EQ(::chmod(dir.ruta().c_str(), 0777), 0);
    const std::optional<int> salida = en_proceso_hijo([&] {
        if (::geteuid() == 0 && !volverse_nadie())
            return 2;
        int fallos = 0;
        for (const bool varios_nombres : {false, true}) {
            const std::filesystem::path carpeta = dir / (varios_nombres ? "en_sitio" : "con_renombre");
            std::filesystem::create_directory(carpeta);
            std::ofstream(carpeta / "f", std::ios::binary) << viejo;
            if (varios_nombres)
                std::filesystem::create_hard_link(carpeta / "f", carpeta / "g");
            ::chmod(carpeta.c_str(), 0555);
            fallos += reescribir(carpeta / "f", nuevo) != Desenlace::carpeta_sin_archivos_nuevos;
            std::ifstream leido(carpeta / "f", std::ios::binary);
            fallos += std::string{std::istreambuf_iterator<char>(leido), {}} != viejo;
            ::chmod(carpeta.c_str(), 0755);
        }
        return fallos == 0 ? 0 : 1;
    });
    if (salida == 2)
        GTEST_SKIP() << "no se puede actuar como un usuario sin privilegios aquí";
    EXPECT_EQ(salida, 0);
}

// The file's name taken by another file just after it was read: reported as changed, with one name
// or several. The file now at that name is left as it is.
TEST(Reescritura, UnNombreTomadoMientrasSeReescribeSeDice)
{
    for (const bool varios_nombres : {false, true}) {
        SCOPED_TRACE(varios_nombres ? "en sitio" : "con renombre");
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        if (varios_nombres)
            std::filesystem::create_hard_link(dir / "f", dir / "g");
        dir.crear("otro", "del otro programa\n");
        bool tomado = false;
        OperacionesDelSistema toma = operaciones_del_sistema();
        toma.escribir = [&](int d, const void* datos, std::size_t largo) -> std::int64_t {
            if (!std::exchange(tomado, true))
                std::filesystem::rename(dir / "otro", dir / "f");
            return ::write(d, datos, largo);
        };
        EXPECT_EQ(reescribir(dir / "f", nuevo, toma), Desenlace::archivo_cambiado);
        EXPECT_EQ(dir.leer("f"), "del otro programa\n");
    }
}

// A file cut short while its unchanged stretches are copied changed under the rewrite: told so, and
// the cut file stays as it is.
TEST(Reescritura, UnArchivoCortadoAlCopiarSusTramosCambio)
{
    DirectorioTemporal dir;
    const std::string grande = "viejo " + std::string(300000, 'x');
    dir.crear("f", grande);
    const std::filesystem::path f = dir / "f";
    OperacionesDelSistema corta = operaciones_del_sistema();
    corta.copiar = [&](int, std::uint64_t, int, std::size_t) -> std::int64_t {
        std::filesystem::resize_file(f, 100);
        errno = ENOSYS;
        return -1;
    };
    const ContenidoNuevo con_tramo = [](int, const SalidaDeContenido& salida) {
        return escrito_si(salida.escribir("nuevo ") && salida.conservar(6, 300000));
    };
    EXPECT_EQ(reescribir_archivo(f, identidad_actual(f), con_tramo, corta), Desenlace::archivo_cambiado);
    EXPECT_EQ(std::filesystem::file_size(f), 100u);
    EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
}

// A FUSE mount (bindfs) makes no file without a name, swaps no names and reserves no space by
// itself: each rewrite takes its other way there, in place too.
TEST(Reescritura, EnUnMontajeFuseSeReescribeTambienEnSitio)
{
    DirectorioTemporal dir;
    const auto abajo = dir / "abajo", punto = dir / "fuse";
    std::filesystem::create_directory(abajo);
    std::filesystem::create_directory(punto);
    if (std::system(("bindfs " + abajo.string() + " " + punto.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no se puede montar bindfs aquí";
    const std::string mediano(12000, 'v');
    for (const bool varios_nombres : {false, true}) {
        SCOPED_TRACE(varios_nombres ? "en sitio" : "con renombre");
        dir.crear("fuse/f", mediano);
        if (varios_nombres)
            std::filesystem::create_hard_link(punto / "f", punto / "g");
        EXPECT_EQ(reescribir(punto / "f", nuevo), Desenlace::hecha);
        EXPECT_TRUE(dir.leer("fuse/f") == nuevo);
        EXPECT_EQ(dir.nombres("fuse").size(), varios_nombres ? 2u : 1u);
        // Read below the mount: FUSE keeps each name's pages apart, so the other name's may be stale.
        if (varios_nombres) {
            EXPECT_TRUE(dir.leer("abajo/g") == nuevo);
            EXPECT_EQ(estado_de(abajo / "f").st_ino, estado_de(abajo / "g").st_ino);
        }
        std::filesystem::remove(punto / "f");
        std::filesystem::remove(punto / "g");
    }
    if (::umount2(punto.c_str(), MNT_DETACH) != 0)
        [[maybe_unused]] const int r = std::system(("fusermount3 -u " + punto.string()).c_str());
}

// The file put in place by another program is swapped out by the rewrite and cannot be swapped
// back: it is set aside under a name the report gives, the only copy of it there is, and it is not
// taken for a leftover of the rewrite.
TEST(Reescritura, UnArchivoAjenoQueNoSePuedeDevolverNoSeBorra)
{
    DirectorioTemporal dir;
    dir.crear("f", viejo);
    const IdentidadArchivo buscado = identidad_actual(dir / "f");
    int llamadas = 0;
    OperacionesDelSistema sin_vuelta = operaciones_del_sistema();
    sin_vuelta.intercambiar = [&](int directorio, const char* temporal, const char* destino) {
        if (++llamadas > 1) {
            errno = EIO;
            return -1;
        }
        dir.crear("otro", "de otro programa\n");
        std::filesystem::rename(dir / "otro", dir / "f");
        return operaciones_del_sistema().intercambiar(directorio, temporal, destino);
    };
    EXPECT_EQ(reescribir_archivo(dir / "f", buscado, fijo(nuevo), sin_vuelta), Desenlace::archivo_cambiado_y_apartado);
    EXPECT_EQ(llamadas, 2);
    EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"f", "f.tesmivar-otro"}));
    EXPECT_TRUE(dir.leer("f") == nuevo);
    EXPECT_EQ(dir.leer("f.tesmivar-otro"), "de otro programa\n");
}

} // namespace
