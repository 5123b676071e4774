#include "reescritura.h"

#include "directorio_temporal.h"
#include "proceso_hijo.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string viejo = "contenido viejo\n";
const std::string nuevo(20000, 'n');

struct stat estado_de(const std::filesystem::path& p)
{
    struct stat e {};
    ::stat(p.c_str(), &e);
    return e;
}

TEST(Reescritura, ConservaModoDuenoYGrupo)
{
    for (const mode_t modo : {0600, 0640, 0644, 0755, 04755, 02755}) {
        SCOPED_TRACE(modo);
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        ASSERT_EQ(::chmod((dir / "f").c_str(), modo), 0);
        const bool como_root = ::geteuid() == 0;
        if (como_root) {
            ASSERT_EQ(::chown((dir / "f").c_str(), 65534, 65534), 0);
        }
        // chown clears the set-id bits; put them back as the owner left them.
        ASSERT_EQ(::chmod((dir / "f").c_str(), modo), 0);
        ASSERT_TRUE(reescribir_archivo(dir / "f", viejo, nuevo));
        EXPECT_EQ(dir.leer("f"), nuevo);
        const auto e = estado_de(dir / "f");
        EXPECT_EQ(e.st_mode & 07777, modo);
        if (como_root) {
            EXPECT_EQ(e.st_uid, 65534u);
            EXPECT_EQ(e.st_gid, 65534u);
        }
        EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
    }
}

TEST(Reescritura, UnEnlaceSigueSiendoEnlaceYSuDestinoCambia)
{
    DirectorioTemporal dir;
    dir.crear("sub/destino", viejo);
    std::filesystem::create_symlink("sub/destino", dir / "medio");
    std::filesystem::create_symlink("medio", dir / "enlace");
    ASSERT_TRUE(reescribir_archivo(dir / "enlace", viejo, nuevo));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "enlace"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "medio"));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "enlace"), "medio");
    EXPECT_EQ(dir.leer("sub/destino"), nuevo);
    EXPECT_EQ(dir.nombres("sub"), std::vector<std::string>{"destino"});
}

TEST(Reescritura, UnEnlaceRotoNoCreaSuDestino)
{
    DirectorioTemporal dir;
    std::filesystem::create_symlink("no_existe", dir / "roto");
    EXPECT_FALSE(reescribir_archivo(dir / "roto", "", nuevo));
    EXPECT_FALSE(std::filesystem::exists(dir / "no_existe"));
}

TEST(Reescritura, UnArchivoConVariosNombresConservaSuNodo)
{
    DirectorioTemporal dir;
    dir.crear("a", viejo);
    std::filesystem::create_hard_link(dir / "a", dir / "b");
    const ino_t nodo = estado_de(dir / "a").st_ino;
    ASSERT_TRUE(reescribir_archivo(dir / "a", viejo, "corto"));
    EXPECT_EQ(estado_de(dir / "a").st_ino, nodo);
    EXPECT_EQ(dir.leer("b"), "corto");
}

// Operations that fail on demand: the write after `bytes_buenos` bytes, or the rename.
OperacionesEscritura que_fallan(std::size_t bytes_buenos, bool renombre_rechazado)
{
    auto escritos = std::make_shared<std::size_t>(0);
    return {
        [=](int d, const void* datos, std::size_t largo) -> ssize_t {
            if (*escritos >= bytes_buenos) {
                errno = ENOSPC;
                return -1;
            }
            const std::size_t ahora = std::min(largo, bytes_buenos - *escritos);
            const ssize_t n = ::write(d, datos, ahora);
            if (n > 0)
                *escritos += static_cast<std::size_t>(n);
            return n;
        },
        [=](int directorio, const char* temporal, const char* destino) {
            if (renombre_rechazado) {
                errno = EACCES;
                return -1;
            }
            return operaciones_del_sistema().colocar(directorio, temporal, destino);
        },
    };
}

TEST(Reescritura, UnFalloDejaLosBytesViejosYNingunTemporal)
{
    struct Caso {
        const char* nombre;
        std::size_t bytes_buenos;
        bool renombre_rechazado;
        bool varios_nombres;
    };
    const Caso casos[] = {
        {"disco lleno al empezar", 0, false, false},
        {"disco lleno a medias", 4096, false, false},
        {"renombre rechazado", SIZE_MAX, true, false},
        {"en sitio, disco lleno al empezar", 0, false, true},
        {"en sitio, disco lleno a medias", 4096, false, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        if (caso.varios_nombres)
            std::filesystem::create_hard_link(dir / "f", dir / "g");
        EXPECT_FALSE(reescribir_archivo(dir / "f", viejo, nuevo, que_fallan(caso.bytes_buenos, caso.renombre_rechazado)));
        EXPECT_EQ(dir.leer("f"), viejo);
        EXPECT_EQ(dir.nombres().size(), caso.varios_nombres ? 2u : 1u);
    }
}

TEST(Reescritura, UnDiscoLlenoDeVerdadNoAcortaElArchivo)
{
    for (const bool varios_nombres : {false, true})
        for (const rlim_t limite : {rlim_t(0), rlim_t(1), rlim_t(4095), rlim_t(4096), rlim_t(nuevo.size() - 1)}) {
            SCOPED_TRACE(std::to_string(limite) + (varios_nombres ? " en sitio" : " con renombre"));
            DirectorioTemporal dir;
            dir.crear("f", viejo);
            if (varios_nombres)
                std::filesystem::create_hard_link(dir / "f", dir / "g");
            const auto salida = en_proceso_hijo([&] {
                limitar_tamano_de_archivo(limite);
                return reescribir_archivo(dir / "f", viejo, nuevo) ? 1 : 0;
            });
            ASSERT_TRUE(salida.has_value());
            EXPECT_EQ(*salida, 0);
            EXPECT_EQ(dir.leer("f"), viejo);
            EXPECT_EQ(dir.nombres().size(), varios_nombres ? 2u : 1u);
        }
}

TEST(Reescritura, UnArchivoDeSoloLecturaNoSeReescribe)
{
    DirectorioTemporal dir;
    dir.crear("f", viejo);
    ASSERT_EQ(::chmod((dir / "f").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.ruta().c_str(), 0777), 0);
    const auto salida = en_proceso_hijo([&] {
        if (::geteuid() == 0 && !volverse_nadie())
            return 2;
        return reescribir_archivo(dir / "f", viejo, nuevo) ? 1 : 0;
    });
    if (salida == 2)
        GTEST_SKIP() << "no se puede actuar como un usuario sin privilegios aquí";
    EXPECT_EQ(salida, 0);
    EXPECT_EQ(dir.leer("f"), viejo);
}

// The file goes away, or another takes its place, while the new content is being written.
TEST(Reescritura, UnArchivoQueDesaparecioOCambioNoSeCreaNiSePisa)
{
    for (const bool reemplazado : {false, true}) {
        SCOPED_TRACE(reemplazado ? "otro archivo en su lugar" : "desaparecido");
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        dir.crear("otro", "de otro programa");
        OperacionesEscritura entremedias = operaciones_del_sistema();
        entremedias.colocar = [&](int directorio, const char* temporal, const char* destino) {
            if (reemplazado)
                std::filesystem::rename(dir / "otro", dir / "f");
            else
                std::filesystem::remove(dir / "f");
            return operaciones_del_sistema().colocar(directorio, temporal, destino);
        };
        EXPECT_FALSE(reescribir_archivo(dir / "f", viejo, nuevo, entremedias));
        if (reemplazado)
            EXPECT_EQ(dir.leer("f"), "de otro programa");
        else
            EXPECT_FALSE(std::filesystem::exists(dir / "f"));
        // No temporary file is left beside it.
        EXPECT_EQ(dir.nombres().size(), 1u);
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
        EXPECT_FALSE(reescribir_archivo(punto / "f", lleno, mas_grande));
        EXPECT_TRUE(dir.leer("lleno/f") == lleno);
        EXPECT_EQ(dir.nombres("lleno").size(), varios_nombres ? 2u : 1u);
        std::filesystem::remove(punto / "f");
        std::filesystem::remove(punto / "g");
    }
    ::umount2(punto.c_str(), MNT_DETACH);
}

} // namespace
