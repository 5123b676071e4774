// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// What a rewrite keeps (the mode, the owner, links, other names, extended attributes) and what
// makes it refuse a file, leaving its bytes as they were.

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

// Rewrites in `dir` a file of each mode, by a new file and in place (a file with two names), and
// says the first that does not come back with its content, mode, owner and group: "" when all do.
// As root, the files are given to another user first, whose owner a new file must be given too.
std::string modos_que_no_vuelven(const std::filesystem::path& dir)
{
    for (const bool en_sitio : {false, true})
        for (const mode_t modo : {0600, 0640, 0644, 0755, 04755, 02755, 02775, 06755}) {
            const std::filesystem::path f = dir / (std::to_string(modo) + (en_sitio ? "s" : "r"));
            std::ofstream(f, std::ios::binary) << viejo;
            if (::geteuid() == 0 && ::chown(f.c_str(), 65534, 65534) != 0)
                return "chown";
            // After the owner: chown clears the set-id bits.
            if (::chmod(f.c_str(), modo) != 0)
                return "chmod";
            if (en_sitio)
                std::filesystem::create_hard_link(f, f.string() + ".otro");
            const struct stat antes = estado_de(f);
            const Desenlace r = reescribir(f, nuevo);
            const struct stat despues = estado_de(f);
            std::ifstream leido(f, std::ios::binary);
            const std::string contenido{std::istreambuf_iterator<char>(leido), {}};
            if (r != Desenlace::hecha || contenido != nuevo || (despues.st_mode & 07777) != (antes.st_mode & 07777) ||
                despues.st_uid != antes.st_uid || despues.st_gid != antes.st_gid ||
                (en_sitio && despues.st_ino != antes.st_ino))
            {
                char fallo[128];
                std::snprintf(fallo, sizeof fallo, "%s: %s, modo %o en vez de %o", f.filename().c_str(),
                              r == Desenlace::hecha ? "hecha" : "no hecha", despues.st_mode & 07777u,
                              antes.st_mode & 07777u);
                return fallo;
            }
        }
    return {};
}

// The system clears the set-id bits when a process that may not keep them writes a file: they come
// back once the content is written, for root and for an ordinary user alike.
TEST(Reescritura, ConservaModoDuenoYGrupo)
{
    DirectorioTemporal dir;
    EXPECT_EQ(modos_que_no_vuelven(dir.ruta()), "");
    if (::geteuid() != 0)
        return;
    DirectorioTemporal de_otro;
    ASSERT_EQ(::chmod(de_otro.ruta().c_str(), 0777), 0);
    const std::optional<int> salida = en_proceso_hijo([&] {
        if (!volverse_nadie())
            return 2;
        const std::string fallo = modos_que_no_vuelven(de_otro.ruta());
        std::ofstream(de_otro / "fallo") << fallo;
        return fallo.empty() ? 0 : 1;
    });
    if (salida == 2)
        GTEST_SKIP() << "no se puede actuar como un usuario sin privilegios aquí";
    EXPECT_EQ(salida, 0) << de_otro.leer("fallo");
}

// A new file in a setgid folder takes the folder's group; the rewritten file keeps its own.
TEST(Reescritura, EnUnaCarpetaSetgidElArchivoConservaSuGrupo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "hace falta ser root para dar a la carpeta un grupo que no es el del proceso";
    DirectorioTemporal dir;
    dir.crear("web/f", viejo);
    ASSERT_EQ(::chown((dir / "web").c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod((dir / "web").c_str(), 02775), 0);
    ASSERT_EQ(::chown((dir / "web/f").c_str(), 0, 0), 0);
    ASSERT_EQ(reescribir(dir / "web/f", nuevo), Desenlace::hecha);
    EXPECT_EQ(dir.leer("web/f"), nuevo);
    const auto e = estado_de(dir / "web/f");
    EXPECT_EQ(e.st_uid, 0u);
    EXPECT_EQ(e.st_gid, 0u);
}

TEST(Reescritura, UnEnlaceSigueSiendoEnlaceYSuDestinoCambia)
{
    DirectorioTemporal dir;
    dir.crear("sub/destino", viejo);
    std::filesystem::create_symlink("sub/destino", dir / "medio");
    std::filesystem::create_symlink("medio", dir / "enlace");
    ASSERT_EQ(reescribir(dir / "enlace", nuevo), Desenlace::hecha);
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
    EXPECT_EQ(reescribir(dir / "roto", nuevo), Desenlace::archivo_desaparecido);
    EXPECT_FALSE(std::filesystem::exists(dir / "no_existe"));
}

TEST(Reescritura, UnArchivoConVariosNombresConservaSuNodo)
{
    DirectorioTemporal dir;
    dir.crear("a", viejo);
    std::filesystem::create_hard_link(dir / "a", dir / "b");
    const ino_t nodo = estado_de(dir / "a").st_ino;
    ASSERT_EQ(reescribir(dir / "a", "corto"), Desenlace::hecha);
    EXPECT_EQ(estado_de(dir / "a").st_ino, nodo);
    EXPECT_EQ(dir.leer("b"), "corto");
}

// Operations that fail on demand: the writes after `bytes_buenos` bytes, with `error`, `fallos`
// of them (then they work again), or the rename, with `error_del_renombre` when it is not 0.
OperacionesDelSistema que_fallan(std::size_t bytes_buenos, int error = ENOSPC, int error_del_renombre = 0,
                                std::size_t fallos = SIZE_MAX)
{
    auto escritos = std::make_shared<std::size_t>(0);
    auto fallidos = std::make_shared<std::size_t>(0);
    OperacionesDelSistema operaciones = operaciones_del_sistema();
    operaciones.escribir = [=](int d, const void* datos, std::size_t largo) -> ssize_t {
        if (*escritos >= bytes_buenos && (*fallidos)++ < fallos) {
            errno = error;
            return -1;
        }
        if (*escritos >= bytes_buenos)
            return ::write(d, datos, largo);
        const std::size_t ahora = std::min(largo, bytes_buenos - *escritos);
        const ssize_t n = ::write(d, datos, ahora);
        if (n > 0)
            *escritos += static_cast<std::size_t>(n);
        return n;
    };
    if (error_del_renombre != 0)
        operaciones.intercambiar = [=](int, const char*, const char*) {
            errno = error_del_renombre;
            return -1;
        };
    return operaciones;
}

TEST(Reescritura, UnFalloDejaLosBytesViejosYNingunTemporalYDiceSuCausa)
{
    struct Caso {
        const char* nombre;
        std::size_t bytes_buenos;
        int error;
        int error_del_renombre;
        bool varios_nombres;
        Desenlace esperada;
        std::size_t fallos = SIZE_MAX;
        bool queda_el_diario = false;
    };
    // In place, the new content is written beside the file first and then copied over it; when
    // the old bytes cannot be written back either, their journal stays, and a later pass puts
    // them back.
    const Caso casos[] = {
        {"disco lleno al empezar", 0, ENOSPC, 0, false, Desenlace::disco_lleno},
        {"disco lleno a medias", 4096, ENOSPC, 0, false, Desenlace::disco_lleno},
        {"cuota agotada", 4096, EDQUOT, 0, false, Desenlace::disco_lleno},
        {"error de entrada y salida", 4096, EIO, 0, false, Desenlace::error_de_escritura},
        {"renombre rechazado", SIZE_MAX, 0, EACCES, false, Desenlace::sin_permiso},
        {"renombre entre sistemas de archivos", SIZE_MAX, 0, EXDEV, false, Desenlace::error_de_escritura},
        {"en sitio, disco lleno al empezar", 0, ENOSPC, 0, true, Desenlace::disco_lleno},
        {"en sitio, disco lleno a medias", 4096, ENOSPC, 0, true, Desenlace::disco_lleno},
        {"en sitio, error al escribir encima", nuevo.size() + 4096, EIO, 0, true, Desenlace::error_de_escritura, 1},
        {"en sitio, error al escribir encima y al devolver lo viejo", nuevo.size() + 4096, EIO, 0, true,
         Desenlace::error_de_escritura, SIZE_MAX, true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        if (caso.varios_nombres)
            std::filesystem::create_hard_link(dir / "f", dir / "g");
        EXPECT_EQ(reescribir(dir / "f", nuevo,
                             que_fallan(caso.bytes_buenos, caso.error, caso.error_del_renombre, caso.fallos)),
                  caso.esperada);
        EXPECT_EQ(std::filesystem::exists(dir / "f.tesmivar-diario"), caso.queda_el_diario);
        if (caso.queda_el_diario) {
            EXPECT_EQ(restaurar_desde_diario(dir / "f.tesmivar-diario"), Restauracion::hecha);
        }
        EXPECT_EQ(dir.leer("f"), viejo);
        EXPECT_EQ(dir.nombres().size(), caso.varios_nombres ? 2u : 1u);
    }
}

TEST(Reescritura, UnLimiteDeTamanoDeArchivoNoAcortaElArchivo)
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
                return static_cast<int>(reescribir(dir / "f", nuevo));
            });
            ASSERT_TRUE(salida.has_value());
            // A file-size limit is no full disk: the system says the file is too large.
            EXPECT_EQ(*salida, static_cast<int>(Desenlace::error_de_escritura));
            EXPECT_EQ(dir.leer("f"), viejo);
            EXPECT_EQ(dir.nombres().size(), varios_nombres ? 2u : 1u);
        }
}

// Without any w bit, a file is read-only for everyone, root included, whom the system would let
// write it.
TEST(Reescritura, UnArchivoQueNadiePuedeEscribirNoSeReescribeNiComoRoot)
{
    for (const mode_t modo : {0444, 0555, 0400, 0}) {
        SCOPED_TRACE(modo);
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        ASSERT_EQ(::chmod((dir / "f").c_str(), modo), 0);
        if (modo == 0 && ::geteuid() != 0)
            continue;
        EXPECT_EQ(reescribir(dir / "f", nuevo), Desenlace::solo_lectura);
        ASSERT_EQ(::chmod((dir / "f").c_str(), 0600), 0);
        EXPECT_EQ(dir.leer("f"), viejo);
        EXPECT_EQ(dir.nombres().size(), 1u);
    }
}

TEST(Reescritura, UnArchivoDeOtroUsuarioNoSeReescribe)
{
    struct Caso {
        mode_t modo;
        Desenlace esperada;
    };
    for (const Caso caso : {Caso{0444, Desenlace::solo_lectura}, Caso{0644, Desenlace::sin_permiso}}) {
        SCOPED_TRACE(caso.modo);
        if (caso.modo == 0644 && ::geteuid() != 0)
            GTEST_SKIP() << "hace falta ser root para tener un archivo que otro usuario no pueda escribir";
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        ASSERT_EQ(::chmod((dir / "f").c_str(), caso.modo), 0);
        ASSERT_EQ(::chmod(dir.ruta().c_str(), 0777), 0);
        const auto salida = en_proceso_hijo([&] {
            if (::geteuid() == 0 && !volverse_nadie())
                return 100;
            return static_cast<int>(reescribir(dir / "f", nuevo));
        });
        if (salida == 100)
            GTEST_SKIP() << "no se puede actuar como un usuario sin privilegios aquí";
        EXPECT_EQ(salida, static_cast<int>(caso.esperada));
        EXPECT_EQ(dir.leer("f"), viejo);
        EXPECT_EQ(dir.nombres().size(), 1u);
    }
}

// The search read one file; what stands at its name when the rewrite begins is another one, or
// the same one written since. Its bytes are not those the new content was made from.
TEST(Reescritura, UnArchivoQueYaNoEsElBuscadoNoSeReescribe)
{
    struct Caso {
        const char* nombre;
        const char* archivo;
        std::function<void(const DirectorioTemporal&)> cambio;
        Desenlace esperada;
    };
    const Caso casos[] = {
        {"crecio", "f", [](const DirectorioTemporal& d) { d.crear("f", viejo + "mas\n"); },
         Desenlace::archivo_cambiado},
        {"mismo largo, otra hora", "f",
         [](const DirectorioTemporal& d) {
             d.crear("f", "CONTENIDO VIEJO\n");
             const timespec horas[2] = {{0, UTIME_OMIT}, {12345, 0}};
             ::utimensat(AT_FDCWD, (d / "f").c_str(), horas, 0);
         },
         Desenlace::archivo_cambiado},
        {"otro archivo en su lugar", "f",
         [](const DirectorioTemporal& d) {
             d.crear("otro", viejo);
             std::filesystem::rename(d / "otro", d / "f");
         },
         Desenlace::archivo_cambiado},
        {"ya no es un archivo", "f",
         [](const DirectorioTemporal& d) {
             std::filesystem::remove(d / "f");
             std::filesystem::create_directory(d / "f");
         },
         Desenlace::archivo_cambiado},
        {"borrado", "f", [](const DirectorioTemporal& d) { std::filesystem::remove(d / "f"); },
         Desenlace::archivo_desaparecido},
        {"su directorio borrado", "sub/f", [](const DirectorioTemporal& d) { std::filesystem::remove_all(d / "sub"); },
         Desenlace::archivo_desaparecido},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear(caso.archivo, viejo);
        const IdentidadArchivo buscado = identidad_actual(dir / caso.archivo);
        caso.cambio(dir);
        const bool habia_archivo = std::filesystem::is_regular_file(dir / caso.archivo);
        const std::string habia = habia_archivo ? dir.leer(caso.archivo) : std::string();
        const std::vector<std::string> nombres = dir.nombres();
        EXPECT_EQ(reescribir_archivo(dir / caso.archivo, buscado, fijo(nuevo)), caso.esperada);
        EXPECT_EQ(std::filesystem::is_regular_file(dir / caso.archivo), habia_archivo);
        if (habia_archivo) {
            EXPECT_EQ(dir.leer(caso.archivo), habia);
        }
        EXPECT_EQ(dir.nombres(), nombres);
    }
}

// The file goes away, or another takes its place, while the new content is being written.
TEST(Reescritura, UnArchivoQueDesaparecioOCambioNoSeCreaNiSePisa)
{
    for (const bool reemplazado : {false, true}) {
        SCOPED_TRACE(reemplazado ? "otro archivo en su lugar" : "desaparecido");
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        dir.crear("otro", "de otro programa");
        // Only before the first call: a second one puts the other file back.
        bool primera = true;
        OperacionesDelSistema entremedias = operaciones_del_sistema();
        entremedias.intercambiar = [&](int directorio, const char* temporal, const char* destino) {
            if (reemplazado && std::exchange(primera, false))
                std::filesystem::rename(dir / "otro", dir / "f");
            else if (std::exchange(primera, false))
                std::filesystem::remove(dir / "f");
            return operaciones_del_sistema().intercambiar(directorio, temporal, destino);
        };
        EXPECT_EQ(reescribir(dir / "f", nuevo, entremedias),
                  reemplazado ? Desenlace::archivo_cambiado : Desenlace::archivo_desaparecido);
        if (reemplazado) {
            EXPECT_EQ(dir.leer("f"), "de otro programa");
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir / "f"));
        }
        // No temporary file is left beside it.
        EXPECT_EQ(dir.nombres().size(), 1u);
    }
}

// Another program writes the file, or puts another in its place, while the new content is made
// or put in place: what it wrote stays, and nothing of it is removed.
TEST(Reescritura, LoQueOtroProgramaPusoMientrasTantoSeConserva)
{
    struct Caso {
        const char* nombre;
        bool al_hacer_el_contenido;
        bool varios_nombres;
    };
    const Caso casos[] = {
        {"escrito mientras se hace el contenido", true, false},
        {"escrito mientras se hace el contenido, en sitio", true, true},
        {"otro archivo puesto antes de sustituir", false, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        if (caso.varios_nombres)
            std::filesystem::create_hard_link(dir / "f", dir / "g");
        const IdentidadArchivo buscado = identidad_actual(dir / "f");
        const ContenidoNuevo escribe_otro = [&](int, const SalidaDeContenido& salida) {
            if (caso.al_hacer_el_contenido)
                std::ofstream(dir / "f", std::ios::app) << "de otro programa\n";
            return escrito_si(salida.escribir(nuevo));
        };
        bool primera = true;
        OperacionesDelSistema entremedias = operaciones_del_sistema();
        entremedias.intercambiar = [&](int directorio, const char* temporal, const char* destino) {
            if (!caso.al_hacer_el_contenido && std::exchange(primera, false)) {
                dir.crear("otro", "de otro programa\n");
                std::filesystem::rename(dir / "otro", dir / "f");
            }
            return operaciones_del_sistema().intercambiar(directorio, temporal, destino);
        };
        EXPECT_EQ(reescribir_archivo(dir / "f", buscado, escribe_otro, entremedias), Desenlace::archivo_cambiado);
        EXPECT_EQ(dir.leer("f"), caso.al_hacer_el_contenido ? viejo + "de otro programa\n" : "de otro programa\n");
        EXPECT_EQ(dir.nombres().size(), caso.varios_nombres ? 2u : 1u);
    }
}

// On a file system that cannot swap, the file is renamed over only if it is still the one that
// was searched: an edit made meanwhile stays, and a file removed meanwhile does not come back.
TEST(Reescritura, SinIntercambioSeCompruebaElArchivoAntesDeRenombrar)
{
    struct Caso {
        const char* nombre;
        void (*entremedias)(DirectorioTemporal& dir);
        Desenlace esperada;
        std::optional<std::string> queda;
    };
    const Caso casos[] = {
        {"nadie lo toca", [](DirectorioTemporal&) {}, Desenlace::hecha, nuevo},
        {"otro programa lo escribe", [](DirectorioTemporal& dir) { std::ofstream(dir / "f", std::ios::app) << "otro\n"; },
         Desenlace::archivo_cambiado, viejo + "otro\n"},
        {"otro programa lo borra", [](DirectorioTemporal& dir) { std::filesystem::remove(dir / "f"); },
         Desenlace::archivo_desaparecido, std::nullopt},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        OperacionesDelSistema sin_intercambio = operaciones_del_sistema();
        sin_intercambio.intercambiar = [&](int, const char*, const char*) {
            caso.entremedias(dir);
            errno = EINVAL;
            return -1;
        };
        EXPECT_EQ(reescribir(dir / "f", nuevo, sin_intercambio), caso.esperada);
        if (caso.queda)
            EXPECT_EQ(dir.leer("f"), *caso.queda);
        else
            EXPECT_FALSE(std::filesystem::exists(dir / "f"));
        EXPECT_EQ(dir.nombres().size(), caso.queda ? 1u : 0u);
    }
}

// Extended attributes (POSIX ACLs are kept among them) go with the content to the new file.
TEST(Reescritura, LosAtributosExtendidosSobreviven)
{
    DirectorioTemporal dir;
    dir.crear("f", viejo);
    const std::string ruta = (dir / "f").string();
    if (::setxattr(ruta.c_str(), "user.tesmivar.autor", "Ana", 3, 0) != 0)
        GTEST_SKIP() << "este sistema de archivos no guarda atributos user.* (" << std::strerror(errno) << ")";
    ASSERT_EQ(::setxattr(ruta.c_str(), "user.tesmivar.vacio", "", 0, 0), 0);
    ASSERT_EQ(reescribir(dir / "f", nuevo), Desenlace::hecha);
    EXPECT_EQ(dir.leer("f"), nuevo);
    char valor[16] = {};
    EXPECT_EQ(::getxattr(ruta.c_str(), "user.tesmivar.autor", valor, sizeof valor), 3);
    EXPECT_EQ(std::string(valor), "Ana");
    EXPECT_EQ(::getxattr(ruta.c_str(), "user.tesmivar.vacio", valor, sizeof valor), 0);
}

} // namespace
