// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/reescritura.h"

#include "descriptor.h"
#include "escritura/diario.h"
#include "escritura/reemplazo.h"
#include "pasada/pasada.h"

#include "directorio_temporal.h"
#include "proceso_hijo.h"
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

const std::string viejo = "contenido viejo\n";
const std::string nuevo(20000, 'n');

IdentidadArchivo identidad_actual(const std::filesystem::path& ruta)
{
    const Descriptor d = abrir_para_leer(ruta.string());
    const std::optional<EstadoArchivo> estado = d ? estado_de(d.get()) : std::nullopt;
    return estado ? estado->identidad : IdentidadArchivo{};
}

// What a new content made here came to: all of it handed to the output, or the output failed.
DesenlaceDelContenido escrito_si(bool escrito)
{
    return escrito ? DesenlaceDelContenido::hecho() : DesenlaceDelContenido::salida_fallida();
}

// New content that does not depend on the old one.
ContenidoNuevo fijo(std::string contenido)
{
    return [contenido](int, const SalidaDeContenido& salida) { return escrito_si(salida.escribir(contenido)); };
}

// The rewrite of the file at `ruta` as it is now, with `contenido` as its new content.
Desenlace reescribir(const std::filesystem::path& ruta, const std::string& contenido,
                     const OperacionesDelSistema& operaciones = operaciones_del_sistema())
{
    return reescribir_archivo(ruta, identidad_actual(ruta), fijo(contenido), operaciones);
}

struct stat estado_de(const std::filesystem::path& p)
{
    struct stat e {};
    ::stat(p.c_str(), &e);
    return e;
}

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
        if (caso.queda_el_diario)
            EXPECT_EQ(restaurar_desde_diario(dir / "f.tesmivar-diario"), Restauracion::hecha);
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

// Rewrites the file at `ruta` in a child process that is killed half way through its write number
// `muere_en` (from 1), as a crash or a kill would stop it. What the child's exit gave: nothing.
std::optional<int> reescribir_y_morir(const std::filesystem::path& ruta, int muere_en)
{
    return en_proceso_hijo([&] {
        int llamadas = 0;
        OperacionesDelSistema muere = operaciones_del_sistema();
        muere.escribir = [&](int d, const void* datos, std::size_t largo) -> std::int64_t {
            if (++llamadas < muere_en)
                return ::write(d, datos, largo);
            const ssize_t n = ::write(d, datos, largo / 2);
            ::raise(SIGKILL);
            return n;
        };
        reescribir(ruta, nuevo, muere);
        return 0;
    });
}

// A rewrite killed while it writes the new content leaves the old file whole and nothing beside
// it: the new file has no name until its content is on the device.
TEST(Reescritura, UnaReescrituraMatadaNoDejaNadaAlLado)
{
    DirectorioTemporal dir;
    dir.crear("f", viejo);
    const Descriptor prueba(::openat(AT_FDCWD, dir.ruta().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!prueba || ::access("/proc/self/fd", X_OK) != 0)
        GTEST_SKIP() << "este sistema de archivos no hace archivos sin nombre: el nuevo se nombra al crearse";
    EXPECT_FALSE(reescribir_y_morir(dir / "f", 1).has_value());
    EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
    EXPECT_EQ(dir.leer("f"), viejo);
}

// Overwrites in place, in `dir`, a file with two names, killed at each of its writes in turn, and
// runs a pass after each: says the first time the file is not left with its old content or its
// new, whole, or anything is left beside it, or the pass did not tell a restored file ("" when
// all went well). Whether a rewrite was cut short where the old bytes had to come back is set in
// `alguna_restaurada`.
std::string matar_en_sitio_y_restaurar(const std::filesystem::path& dir, bool& alguna_restaurada)
{
    for (int muere_en = 1; muere_en <= 8; ++muere_en) {
        const std::string en = " al morir en la escritura " + std::to_string(muere_en);
        const std::filesystem::path carpeta = dir / std::to_string(muere_en);
        std::filesystem::create_directory(carpeta);
        std::ofstream(carpeta / "f", std::ios::binary) << viejo;
        std::filesystem::create_hard_link(carpeta / "f", carpeta / "g");
        const bool murio = !reescribir_y_morir(carpeta / "f", muere_en).has_value();

        Criterios criterios;
        criterios.directorio_raiz = carpeta;
        criterios.texto_buscar = "viejo";
        InformeDePasada informe = ejecutar_pasada(criterios);
        const std::vector<ArchivoRestaurado>& restaurados = informe.restaurados;
        const std::vector<Resultado> resultados = informe.resultados;
        std::ifstream f(carpeta / "f", std::ios::binary), g(carpeta / "g", std::ios::binary);
        const std::string ahora{std::istreambuf_iterator<char>(f), {}};
        const std::string otro{std::istreambuf_iterator<char>(g), {}};
        if (!(ahora == viejo || (ahora == nuevo && restaurados.empty())) || otro != ahora)
            return "un archivo a medias" + en;
        if (std::distance(std::filesystem::directory_iterator(carpeta), {}) != 2)
            return "algo más al lado" + en;
        if (!restaurados.empty()) {
            alguna_restaurada = true;
            if (restaurados != std::vector<ArchivoRestaurado>{{"f", "f.tesmivar-diario", Restauracion::hecha}})
                return "otro aviso" + en;
        }
        if (resultados.size() != (ahora == viejo ? 2u : 0u))
            return "otros resultados" + en;
        if (!murio)
            break;
    }
    return {};
}

// A file with several names is overwritten in place. Killed at any of its writes, it leaves the
// old content or the new, whole, once the next pass has run: that pass puts the old bytes back
// from the journal and says so, or finds the file whole and only removes the journal, and never
// takes the journal for a file of the user's. For root and for an ordinary user alike.
TEST(Reescritura, UnaReescrituraEnSitioMatadaSeRestauraEnLaPasadaSiguiente)
{
    DirectorioTemporal dir;
    bool alguna_restaurada = false;
    EXPECT_EQ(matar_en_sitio_y_restaurar(dir.ruta(), alguna_restaurada), "");
    EXPECT_TRUE(alguna_restaurada);
    if (::geteuid() != 0)
        return;
    DirectorioTemporal de_otro;
    ASSERT_EQ(::chmod(de_otro.ruta().c_str(), 0777), 0);
    const std::optional<int> salida = en_proceso_hijo([&] {
        if (!volverse_nadie())
            return 2;
        bool restaurada = false;
        const std::string fallo = matar_en_sitio_y_restaurar(de_otro.ruta(), restaurada);
        std::ofstream(de_otro / "fallo") << fallo;
        return fallo.empty() && restaurada ? 0 : 1;
    });
    if (salida == 2)
        GTEST_SKIP() << "no se puede actuar como un usuario sin privilegios aquí";
    EXPECT_EQ(salida, 0) << de_otro.leer("fallo");
}

// Leaves beside `nombre` in `dir` the journal of its rewrite in place from `viejo_` to `nuevo_`,
// as this program writes it.
void dejar_diario(const DirectorioTemporal& dir, const std::string& nombre, const std::string& nuevo_,
                  const std::string& viejo_)
{
    const IdentidadArchivo suyo = identidad_actual(dir / nombre);
    dir.crear(nombre + ".tesmivar-diario", nuevo_ + viejo_);
    const Descriptor d(::open((dir / (nombre + ".tesmivar-diario")).c_str(), O_RDWR | O_APPEND | O_CLOEXEC));
    const std::optional<std::string> registro =
        registro_de_diario(d.get(), {suyo.dispositivo, suyo.nodo, nuevo_.size(), viejo_.size()});
    ASSERT_TRUE(registro);
    ASSERT_EQ(::write(d.get(), registro->data(), registro->size()), static_cast<ssize_t>(registro->size()));
    ASSERT_EQ(::fchmod(d.get(), 0600), 0);
}

// A journal puts its old bytes back only when this program provably wrote it for that file and the
// file holds what an overwrite cut short leaves; a file that holds the whole old or new content
// only loses its journal. Anything written since is kept, and so is the journal, to be told.
// Anything that is no journal of this program's is a file like any other.
TEST(Reescritura, UnDiarioSoloSeRestauraSiEsDeEseArchivoYNadaLoCambioDespues)
{
    const std::string corto = "NUEVO\n";
    const std::string largo = "contenido NUEVO, bastante más largo que el viejo\n";
    struct Caso {
        const char* nombre;
        Restauracion esperada;
        std::string nuevo_;
        std::string ahora;
        bool solo_root = false;
    };
    const std::string ceros(largo.size() - viejo.size(), '\0');
    const Caso casos[] = {
        {"a medias, más largo", Restauracion::hecha, largo, largo.substr(0, 5) + viejo.substr(5) + ceros},
        {"a medias sin empezar, más largo", Restauracion::hecha, largo, viejo + ceros},
        {"a medias, más corto", Restauracion::hecha, corto, corto.substr(0, 3) + viejo.substr(3)},
        {"escrito sin acortar", Restauracion::hecha, corto, corto + viejo.substr(corto.size())},
        {"con todo lo nuevo", Restauracion::quitada, largo, largo},
        {"con todo lo viejo", Restauracion::quitada, largo, viejo},
        {"editado después", Restauracion::archivo_cambiado, largo, viejo + "una línea más\n"},
        {"editado sin cambiar de tamaño", Restauracion::archivo_cambiado, largo, "contenido viejA\n"},
        {"cortado", Restauracion::no_es_diario, corto, corto.substr(0, 3) + viejo.substr(3)},
        {"con otra comprobación", Restauracion::no_es_diario, corto, corto.substr(0, 3) + viejo.substr(3)},
        {"escribible por el grupo", Restauracion::no_es_diario, corto, corto.substr(0, 3) + viejo.substr(3)},
        {"de otro usuario", Restauracion::no_es_diario, corto, corto.substr(0, 3) + viejo.substr(3), true},
        {"con dos nombres", Restauracion::no_es_diario, corto, corto.substr(0, 3) + viejo.substr(3)},
        {"tomado por otra reescritura", Restauracion::en_uso, corto, corto.substr(0, 3) + viejo.substr(3)},
        {"su archivo fue reemplazado", Restauracion::archivo_cambiado, corto, corto.substr(0, 3) + viejo.substr(3)},
        {"sin su archivo", Restauracion::archivo_cambiado, corto, ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        if (caso.solo_root && ::geteuid() != 0)
            continue;
        DirectorioTemporal dir;
        dir.crear("f", viejo);
        dejar_diario(dir, "f", caso.nuevo_, viejo);
        const std::filesystem::path diario = dir / "f.tesmivar-diario";
        // Written in place, as the overwrite writes it.
        std::ofstream(dir / "f", std::ios::binary) << caso.ahora;
        const std::string_view c = caso.nombre;
        if (c == "cortado")
            std::filesystem::resize_file(diario, std::filesystem::file_size(diario) - 1);
        if (c == "con otra comprobación") {
            std::fstream otro(diario, std::ios::in | std::ios::out | std::ios::binary);
            otro.seekp(1);
            otro.put('x');
        }
        if (c == "escribible por el grupo") {
            ASSERT_EQ(::chmod(diario.c_str(), 0620), 0);
        }
        if (c == "de otro usuario") {
            ASSERT_EQ(::chown(diario.c_str(), 65534, 65534), 0);
        }
        if (c == "con dos nombres")
            std::filesystem::create_hard_link(diario, dir / "copia");
        if (c == "su archivo fue reemplazado") {
            dir.crear("otro", caso.ahora);
            std::filesystem::rename(dir / "otro", dir / "f");
        }
        if (c == "sin su archivo")
            std::filesystem::remove(dir / "f");
        const Descriptor tomado(::open(diario.c_str(), O_RDONLY | O_CLOEXEC));
        if (c == "tomado por otra reescritura") {
            ASSERT_EQ(::flock(tomado.get(), LOCK_EX), 0);
        }
        const std::string diario_antes = dir.leer("f.tesmivar-diario");

        EXPECT_EQ(restaurar_desde_diario(diario), caso.esperada);
        const bool hecha = caso.esperada == Restauracion::hecha;
        const bool se_va = hecha || caso.esperada == Restauracion::quitada;
        EXPECT_EQ(std::filesystem::exists(diario), !se_va);
        if (!se_va) {
            EXPECT_EQ(dir.leer("f.tesmivar-diario"), diario_antes);
        }
        if (c != "sin su archivo") {
            EXPECT_EQ(dir.leer("f"), hecha ? viejo : caso.ahora);
        }
    }
}

// In a pass: a journal that another user left is searched like any file, and one whose file was
// edited after the rewrite was cut short stays, told, with the edit kept.
TEST(Reescritura, UnDiarioAjenoSeBuscaYUnoViejoSeDiceSinTocarElArchivo)
{
    DirectorioTemporal dir;
    dir.crear("nota.txt", viejo);
    dejar_diario(dir, "nota.txt", "nota NUEVA\n", viejo);
    std::ofstream(dir / "nota.txt", std::ios::binary) << "contenido viejo, editado después\n";
    dir.crear("pagina.html", viejo);
    dejar_diario(dir, "pagina.html", "pagina NUEVA\n", viejo);
    ASSERT_EQ(::chmod((dir / "pagina.html.tesmivar-diario").c_str(), 0666), 0);
    std::ofstream(dir / "pagina.html", std::ios::binary) << "pagina\n";

    Criterios criterios = dir.criterios("viejo");
    InformeDePasada informe = ejecutar_pasada(criterios);
    const std::vector<ArchivoRestaurado>& restaurados = informe.restaurados;
    std::vector<Resultado> resultados = informe.resultados;
    std::sort(resultados.begin(), resultados.end(),
              [](const Resultado& a, const Resultado& b) { return a.archivo < b.archivo; });
    EXPECT_EQ(restaurados, (std::vector<ArchivoRestaurado>{
                               {"nota.txt", "nota.txt.tesmivar-diario", Restauracion::archivo_cambiado}}));
    EXPECT_EQ(dir.leer("nota.txt"), "contenido viejo, editado después\n");
    EXPECT_EQ(dir.leer("pagina.html"), "pagina\n");
    ASSERT_EQ(resultados.size(), 2u);
    EXPECT_EQ(resultados[0].archivo, "nota.txt");
    EXPECT_EQ(resultados[1].archivo, "pagina.html.tesmivar-diario");
    EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"nota.txt", "nota.txt.tesmivar-diario", "pagina.html",
                                                       "pagina.html.tesmivar-diario"}));
}

// The journal's name is on the device, its folder flushed, before the first byte of the file is
// overwritten, and its removal is flushed before the rewrite counts as done.
TEST(Reescritura, ElDiarioSeNombraYSeQuitaConLaCarpetaVolcada)
{
    DirectorioTemporal dir;
    dir.crear("f", viejo);
    std::filesystem::create_hard_link(dir / "f", dir / "g");
    const ino_t del_archivo = estado_de(dir / "f").st_ino;
    std::vector<std::string> pasos;
    const auto anotar = [&](std::string paso) {
        if (pasos.empty() || pasos.back() != paso)
            pasos.push_back(std::move(paso));
    };
    OperacionesDelSistema anota = operaciones_del_sistema();
    anota.sincronizar = [&](int d) {
        struct stat estado;
        ::fstat(d, &estado);
        if (S_ISDIR(estado.st_mode))
            anotar(std::filesystem::exists(dir / "f.tesmivar-diario") ? "carpeta con diario" : "carpeta sin diario");
        else
            anotar(estado.st_ino == del_archivo ? "volcar archivo" : "volcar diario");
        return ::fsync(d);
    };
    anota.escribir = [&](int d, const void* datos, std::size_t largo) -> std::int64_t {
        struct stat estado;
        ::fstat(d, &estado);
        anotar(estado.st_ino == del_archivo ? "escribir archivo" : "escribir diario");
        return ::write(d, datos, largo);
    };
    ASSERT_EQ(reescribir(dir / "f", nuevo, anota), Desenlace::hecha);
    EXPECT_EQ(pasos, (std::vector<std::string>{"escribir diario", "volcar diario", "carpeta con diario",
                                               "escribir archivo", "volcar archivo", "carpeta sin diario"}));
    EXPECT_EQ(dir.leer("g"), nuevo);
    EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"f", "g"}));
}

// A journal's name taken by someone else's file is not taken over, nor does it stop the rewrite.
TEST(Reescritura, UnNombreDeDiarioTomadoNoImpideReescribirEnSitio)
{
    DirectorioTemporal dir;
    dir.crear("f", viejo);
    std::filesystem::create_hard_link(dir / "f", dir / "g");
    dir.crear("f.tesmivar-diario", "de otro");
    ASSERT_EQ(reescribir(dir / "f", nuevo), Desenlace::hecha);
    EXPECT_EQ(dir.leer("g"), nuevo);
    EXPECT_EQ(dir.leer("f.tesmivar-diario"), "de otro");
    EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"f", "f.tesmivar-diario", "g"}));
}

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

// Killed just before its new file takes the old one's place, a rewrite leaves that file named
// beside the old one; the next pass removes it and says so.
TEST(Reescritura, UnaReescrituraMatadaAntesDeColocarDejaUnTemporalQueLaPasadaQuita)
{
    DirectorioTemporal dir;
    dir.crear("f", viejo);
    EXPECT_FALSE(en_proceso_hijo([&] {
                     OperacionesDelSistema muere = operaciones_del_sistema();
                     muere.intercambiar = [](int, const char*, const char*) {
                         ::raise(SIGKILL);
                         return -1;
                     };
                     reescribir(dir / "f", nuevo, muere);
                     return 0;
                 }).has_value());
    ASSERT_EQ(dir.nombres().size(), 2u);
    InformeDePasada informe = ejecutar_pasada(dir.criterios("viejo"));
    const std::vector<ArchivoRestaurado>& restaurados = informe.restaurados;
    EXPECT_EQ(informe.resultados.size(), 1u);
    ASSERT_EQ(restaurados.size(), 1u);
    EXPECT_EQ(restaurados[0].desenlace, Restauracion::temporal_quitado);
    EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
    EXPECT_EQ(dir.leer("f"), viejo);
}

// A temporary file that a killed rewrite left is removed by the next pass, and told, when it is
// provably one: its name, its owner, one name, and no rewrite holding it. Anything else stays.
TEST(Reescritura, UnTemporalAbandonadoSeQuitaSoloSiEsPropio)
{
    const std::string temporal = ".tesmivar-0123456789abcdef-1.tmp";
    struct Caso {
        const char* nombre;
        bool se_quita;
    };
    const Caso casos[] = {
        {"abandonado", true},
        {"de otro usuario", false},
        {"con otro nombre", false},
        {"tomado por una reescritura", false},
        {"parecido", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const std::string_view c = caso.nombre;
        if (c == "de otro usuario" && ::geteuid() != 0)
            continue;
        DirectorioTemporal dir;
        dir.crear("a.txt", "hola\n");
        const std::string nombre = c == "parecido" ? ".tesmivar-notas-1.tmp" : temporal;
        dir.crear(nombre, "hola, nuevo\n");
        if (c == "de otro usuario") {
            ASSERT_EQ(::chown((dir / nombre).c_str(), 65534, 65534), 0);
        }
        if (c == "con otro nombre")
            std::filesystem::create_hard_link(dir / nombre, dir / "enlace.txt");
        const Descriptor tomado(::open((dir / nombre).c_str(), O_RDONLY | O_CLOEXEC));
        if (c == "tomado por una reescritura") {
            ASSERT_EQ(::flock(tomado.get(), LOCK_EX), 0);
        }
        InformeDePasada informe = ejecutar_pasada(dir.criterios("hola"));
        const std::vector<ArchivoRestaurado>& restaurados = informe.restaurados;
        const std::vector<Resultado> resultados = informe.resultados;
        EXPECT_EQ(std::filesystem::exists(dir / nombre), !caso.se_quita);
        const std::vector<ArchivoRestaurado> dichos{{"", nombre, Restauracion::temporal_quitado}};
        EXPECT_EQ(restaurados, caso.se_quita ? dichos : std::vector<ArchivoRestaurado>{});
        // Only a name unlike the rewrite's is searched.
        EXPECT_EQ(resultados.size(), c == "parecido" ? 2u : c == "con otro nombre" ? 2u : 1u);
    }
}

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

// The stretches of a large file that a replace keeps as they are go from file to file by the
// system's copy, each handed on once it is a piece long at most, and where the system copies only
// part, or refuses, or stops half way, through memory: the new bytes are the same every way. A
// copy that fails for want of room leaves the old file.
TEST(Reescritura, LosTramosQueNoCambianSeCopianDeArchivoAArchivo)
{
    auto repetido = [](std::string_view linea) {
        std::string r;
        while (r.size() < (std::size_t(150) << 10))
            r += linea;
        return r;
    };
    const std::string relleno = repetido("línea sin nada\r\n");
    const std::string relleno_heredado = repetido("l\xEDnea sin nada \xE9\r\n");
    std::u16string relleno16;
    while (2 * relleno16.size() < (std::size_t(150) << 10))
        relleno16 += u"cosas y más cosas\n";
    struct Archivo {
        const char* nombre;
        std::string bytes;
        // The new bytes, written out by hand where given.
        std::string escrito = {};
    };
    const Archivo archivos[] = {
        {"utf8 con marca", "\xEF\xBB\xBF" "año" + relleno + "año " + relleno + relleno + "y el año",
         "\xEF\xBB\xBF" "mes" + relleno + "mes " + relleno + relleno + "y el mes"},
        {"windows-1252", "\xE9" "a\xF1o\xE9" + relleno_heredado.substr(0, 100000) + "\x93" "a\xF1o\x94" +
                             relleno_heredado.substr(0, 90000)},
        {"utf16 le", utf16(u"año" + relleno16 + u"el año\r\n" + relleno16)},
    };
    // Each copy is told how many calls came before it in this rewrite.
    using Copiar = std::function<std::int64_t(int origen, std::uint64_t desde, int destino, std::size_t largo, int antes)>;
    struct Copia {
        const char* nombre;
        Copiar copiar;
        bool copia_el_sistema;
    };
    const Copia copias[] = {
        {"el sistema copia",
         [](int o, std::uint64_t d, int f, std::size_t largo, int) {
             return operaciones_del_sistema().copiar(o, d, f, largo);
         },
         true},
        {"de a poco",
         [](int o, std::uint64_t d, int f, std::size_t largo, int) {
             return operaciones_del_sistema().copiar(o, d, f, std::min<std::size_t>(largo, 3000));
         },
         true},
        {"sin copia del sistema",
         [](int, std::uint64_t, int, std::size_t, int) -> std::int64_t {
             errno = ENOSYS;
             return -1;
         },
         false},
        {"se corta a medias",
         [](int o, std::uint64_t d, int f, std::size_t largo, int antes) -> std::int64_t {
             if (antes == 0)
                 return operaciones_del_sistema().copiar(o, d, f, largo / 2);
             errno = EXDEV;
             return -1;
         },
         true},
    };
    const Patron patron("año", true);
    // Smaller than the files: a file that fits in one piece is written as bytes.
    const std::size_t bloque = std::size_t(64) << 10;
    for (const auto& [nombre, bytes, escrito] : archivos) {
        const std::string esperado = !escrito.empty() ? escrito : contenido_reemplazado(bytes, patron, "mes").value();
        ASSERT_NE(esperado, bytes);
        for (const Copia& copia : copias) {
            SCOPED_TRACE(std::string(nombre) + ", " + copia.nombre);
            DirectorioTemporal dir;
            dir.crear("f", bytes);
            std::uint64_t copiados = 0;
            int llamadas = 0;
            OperacionesDelSistema ops = operaciones_del_sistema();
            ops.copiar = [&](int o, std::uint64_t d, int f, std::size_t largo) {
                const std::int64_t n = copia.copiar(o, d, f, largo, llamadas++);
                copiados += static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
                return n;
            };
            std::uint64_t mayor_tramo = 0;
            const ContenidoNuevo reemplazado = [&](int origen, const SalidaDeContenido& salida) {
                const SalidaDeContenido midiendo{salida.escribir, [&](std::uint64_t desde, std::uint64_t largo) {
                                                     mayor_tramo = std::max(mayor_tramo, largo);
                                                     return salida.conservar(desde, largo);
                                                 },
                                                 salida.reiniciar};
                return escribir_reemplazado(origen, patron, "mes", midiendo, bloque);
            };
            EXPECT_EQ(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), reemplazado, ops), Desenlace::hecha);
            EXPECT_TRUE(dir.leer("f") == esperado);
            EXPECT_EQ(copiados > 0, copia.copia_el_sistema) << copiados;
            EXPECT_GT(mayor_tramo, 0u);
            EXPECT_LE(mayor_tramo, bloque);
            EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
        }
        SCOPED_TRACE(std::string(nombre) + ", disco lleno al copiar");
        DirectorioTemporal dir;
        dir.crear("f", bytes);
        OperacionesDelSistema lleno = operaciones_del_sistema();
        lleno.copiar = [](int, std::uint64_t, int, std::size_t) -> std::int64_t {
            errno = ENOSPC;
            return -1;
        };
        const ContenidoNuevo reemplazado = [&](int origen, const SalidaDeContenido& salida) {
            return escribir_reemplazado(origen, patron, "mes", salida, bloque);
        };
        EXPECT_EQ(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), reemplazado, lleno), Desenlace::disco_lleno);
        EXPECT_TRUE(dir.leer("f") == bytes);
        EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
    }
}

// A file is read once while its new content is made as for UTF-8, the verdict examined on the
// same reads. A byte that rules UTF-8 out, even pieces later or as the file's last, makes the
// content again from the start in the file's own encoding, or refuses the file; the progress
// counts each byte once.
TEST(Reescritura, UnArchivoQueNoEraUtf8SeHaceDeNuevoDesdeElPrincipio)
{
    std::string relleno;
    while (relleno.size() < (std::size_t(200) << 10))
        relleno += "línea sin nada, pero larga\n";
    struct Caso {
        const char* nombre;
        std::string bytes;
        const char* reemplazo;
        Desenlace desenlace;
        // The new bytes, written out by hand where given.
        std::string escrito = {};
    };
    const Caso casos[] = {
        {"todo utf-8", "año " + relleno + "y el año", "mês", Desenlace::hecha},
        {"un byte heredado tras varios bloques", "año " + relleno + "\xE9 y el año", "mês", Desenlace::hecha,
         "m\xEAs " + relleno + "\xE9 y el m\xEAs"},
        {"una secuencia cortada por el final", "año " + relleno + "y el año\xC3", "mês", Desenlace::hecha},
        {"heredado, con un reemplazo vacío", "año " + relleno + "\xE9 y el año", "", Desenlace::hecha},
        {"utf-16 por su marca", std::string("\xFF\xFE" "a\0\xF1\0o\0", 8) + relleno, "mês", Desenlace::hecha},
        {"un NUL tras varios bloques", "año " + relleno + std::string("\0", 1), "mês", Desenlace::archivo_binario},
        {"heredado, sin lugar para el reemplazo", "año " + relleno + "\xE9", "Ω", Desenlace::no_representable},
        {"heredado, un reemplazo que junta CR y LF", "año\n" + relleno + "\xE9", "x\r", Desenlace::cambiaria_vecinos},
    };
    const Patron patron("año", true);
    const std::size_t bloque = std::size_t(16) << 10;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("f", caso.bytes);
        std::atomic<std::uint64_t> avance{0};
        const ContenidoNuevo reemplazado = [&](int origen, const SalidaDeContenido& salida) {
            return escribir_reemplazado(origen, patron, caso.reemplazo, salida, bloque,
                                        [&](std::uint64_t n) { avance += n; });
        };
        EXPECT_EQ(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), reemplazado), caso.desenlace);
        const std::optional<std::string> esperado = !caso.escrito.empty()
                                                        ? caso.escrito
                                                        : contenido_reemplazado(caso.bytes, patron, caso.reemplazo);
        EXPECT_EQ(esperado.has_value(), caso.desenlace == Desenlace::hecha);
        EXPECT_TRUE(dir.leer("f") == esperado.value_or(caso.bytes));
        EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
        if (caso.desenlace == Desenlace::hecha) {
            EXPECT_EQ(avance.load(), caso.bytes.size());
        }
    }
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

// Rewrites many files through `operaciones`, each from `viejo` to `nuevo`.
std::vector<Desenlace> reescribir_en_lotes(const DirectorioTemporal& dir, const std::vector<std::string>& nombres,
                                           const OperacionesDelSistema& operaciones)
{
    RepartoDeReescritura reparto;
    reparto.hilos = 4;
    return reescribir_varios(
        nombres.size(),
        [&](std::size_t i) {
            return ArchivoPorReescribir{dir / nombres[i], identidad_actual(dir / nombres[i]), fijo(nuevo)};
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
