// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// A rewrite stopped half way, by a kill or a crash: the old bytes stay whole or come back from
// the journal in the next pass, and what it left beside the file is removed only when provably
// its own.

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
// Long: one table of the journals a pass may find, each with what it must come to.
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

} // namespace
