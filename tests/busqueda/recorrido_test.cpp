// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "recorrido.h"
#include "sistema_archivos.h"
#include "texto/codificacion.h"

#include "descriptor.h"
#include "pasada/pasada.h"

#include "directorio_temporal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <map>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

struct CasoNombre {
    const char* nombre;
    const char* archivo;
    const char* especifico;
    const char* extension;
    bool esperado;
};

TEST(Recorrido, ElNombreSoloSeComparaExactamente)
{
    const CasoNombre casos[] = {
        {"htm no es html", "a.html", "", "*.htm", false},
        {"htm", "a.htm", "", "*.htm", true},
        {"extension en mayusculas", "A.TXT", "", "*.txt", false},
        {"todo sin punto", "LEEME", "", "*.*", true},
        {"exe nunca", "setup.exe", "", "*.*", false},
        {"EXE en mayusculas si", "SETUP.EXE", "", "*.*", true},
        {"especifico ignora la extension", "index.html", "index.html", "*.css", true},
        {"especifico con mayusculas", "index.html", "Index.html", "*.*", false},
        {"especifico exe", "a.exe", "a.exe", "*.*", false},
        {"temporal propio nunca", ".tesmivar-0123456789abcdef-7.tmp", "", "*.*", false},
        {"respaldo propio nunca", ".tesmivar-0123456789abcdef-7.tmp.viejo", "", "*.*", false},
        {"temporal propio aunque se nombre", ".tesmivar-0123456789abcdef-2.tmp", ".tesmivar-0123456789abcdef-2.tmp",
         "*.*", false},
        {"parecido a un temporal", ".tesmivar-1-2.tmp", "", "*.*", true},
        {"con nombre de diario", "nota.txt.tesmivar-diario", "", "*.*", true},
        {"parecido pero ajeno", ".tesmivar-notas.txt", "", "*.*", true},
        {"solo el prefijo", ".tesmivar-.tmp", "", "*.*", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Criterios c;
        c.archivo_especifico = caso.especifico;
        c.extension_filtro = caso.extension;
        EXPECT_EQ(nombre_seleccionado(caso.archivo, c), caso.esperado);
    }
}

std::vector<std::string> relativas(const Criterios& c, const OperacionesDelSistema& operaciones = operaciones_del_sistema())
{
    std::vector<std::string> r;
    recorrer(
        c,
        [&](std::vector<ArchivoEncontrado>&& de_un_directorio) {
            for (const auto& a : de_un_directorio)
                r.push_back(a.relativa);
        },
        {}, operaciones);
    return r;
}

std::ptrdiff_t posicion(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) - v.begin();
}

TEST(Recorrido, LosArchivosPropiosVanAntesQueLosSubdirectoriosEnProfundidad)
{
    DirectorioTemporal dir;
    for (const char* f : {"r1", "r2", "a/a1", "a/a2", "a/b/b1", "c/c1", ".oculto/o1", ".r3"})
        dir.crear(f, "x");
    Criterios c = dir.criterios("x");
    const auto propias = relativas(c);
    EXPECT_EQ((std::set<std::string>{"r1", "r2", ".r3"}), (std::set<std::string>(propias.begin(), propias.end())));

    c.incluir_subdirs = true;
    const auto todas = relativas(c);
    ASSERT_EQ(todas.size(), 8u);
    for (const char* propio : {"r1", "r2", ".r3"})
        EXPECT_LT(posicion(todas, propio), 3);
    // Each subtree whole before the next, its own files before its subdirectories.
    EXPECT_LT(posicion(todas, "a/a1"), posicion(todas, "a/b/b1"));
    EXPECT_LT(posicion(todas, "a/a2"), posicion(todas, "a/b/b1"));
    EXPECT_EQ(std::abs(posicion(todas, "a/a1") - posicion(todas, "a/b/b1")) +
                  std::abs(posicion(todas, "a/a2") - posicion(todas, "a/b/b1")),
              3);
    EXPECT_TRUE(posicion(todas, "c/c1") < posicion(todas, "a/a1") || posicion(todas, "c/c1") > posicion(todas, "a/b/b1"));
}

TEST(Recorrido, SoloSeListanArchivosYEnlacesQueNoLlevanACarpetasTuberiasNiDispositivos)
{
    DirectorioTemporal dir;
    dir.crear("sub/real.txt", "x");
    dir.crear("archivo.txt", "x");
    std::filesystem::create_symlink("archivo.txt", dir / "enlace.txt");
    std::filesystem::create_symlink("no_existe.txt", dir / "roto.txt");
    std::filesystem::create_symlink("sub", dir / "enlace_dir");
    std::filesystem::create_symlink(".", dir / "sub/yo");
    std::filesystem::create_symlink("..", dir / "sub/arriba");
    ASSERT_EQ(::mkfifo((dir / "tuberia").c_str(), 0600), 0);
    std::filesystem::create_symlink("tuberia", dir / "enlace_tuberia");
    std::filesystem::create_symlink("/dev/zero", dir / "cero");

    Criterios c = dir.criterios("x");
    c.incluir_subdirs = true;
    const auto todas = relativas(c);
    EXPECT_EQ((std::set<std::string>(todas.begin(), todas.end())),
              (std::set<std::string>{"archivo.txt", "enlace.txt", "roto.txt", "sub/real.txt"}));
}

// Lowers the limit of open descriptors for as long as it lives.
class LimiteDeDescriptores {
public:
    explicit LimiteDeDescriptores(rlim_t maximo)
    {
        ::getrlimit(RLIMIT_NOFILE, &anterior);
        rlimit nuevo = anterior;
        nuevo.rlim_cur = std::min(anterior.rlim_cur, maximo);
        ::setrlimit(RLIMIT_NOFILE, &nuevo);
    }
    LimiteDeDescriptores(const LimiteDeDescriptores&) = delete;
    LimiteDeDescriptores& operator=(const LimiteDeDescriptores&) = delete;
    ~LimiteDeDescriptores() { ::setrlimit(RLIMIT_NOFILE, &anterior); }

private:
    rlimit anterior{};
};

// `niveles` directories named "d", one inside the other, under `raiz`, and the file `archivo`
// holding `bytes` at the bottom. Each level is made from its open parent: the paths are far
// longer than PATH_MAX.
void crear_cadena(const std::filesystem::path& raiz, int niveles, const char* archivo, std::string_view bytes)
{
    Descriptor actual(::open(raiz.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < niveles && actual; ++i) {
        ASSERT_EQ(::mkdirat(actual.get(), "d", 0700), 0) << "nivel " << i;
        actual = Descriptor(::openat(actual.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ASSERT_TRUE(actual);
    const Descriptor salida(::openat(actual.get(), archivo, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(salida);
    ASSERT_EQ(::write(salida.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(Recorrido, UnArbolMasHondoQueElLimiteDeDescriptoresSeRecorreHastaElFondo)
{
    constexpr int niveles = 20000;
    DirectorioTemporal dir;
    crear_cadena(dir.ruta(), niveles, "fondo.txt", "nada\naguja\n");
    dir.crear("hermano/h.txt", "aguja\n");
    std::string fondo;
    for (int i = 0; i < niveles; ++i)
        fondo += "d/";
    fondo += "fondo.txt";

    Criterios c = dir.criterios("aguja");
    c.incluir_subdirs = true;
    // Far fewer descriptors than levels, as on most desktops: the walk cannot hold every level
    // open, nor call itself once per level.
    const LimiteDeDescriptores limite(256);
    std::map<std::string, std::vector<std::uint64_t>> encontrados;
    for (const Resultado& r : ejecutar_pasada(c).resultados)
        encontrados[r.archivo] = std::vector<std::uint64_t>(r.lineas.begin(), r.lineas.end());
    EXPECT_EQ(encontrados, (std::map<std::string, std::vector<std::uint64_t>>{{fondo, {2}}, {"hermano/h.txt", {1}}}));
}

TEST(Recorrido, CadaNivelDeUnArbolHondoSeRecorreEnteroYEnOrden)
{
    // More levels than the walk keeps open, each with a branch beside the way down: which of the
    // two is listed first varies with the name, so the walk comes back to closed levels both
    // before and after their last subdirectory.
    constexpr int niveles = 100;
    DirectorioTemporal dir;
    std::set<std::string> esperadas;
    std::string nivel;
    for (int i = 0; i < niveles; ++i) {
        for (const std::string& f : {nivel + "f.txt", nivel + "h" + std::to_string(i) + "/x.txt"}) {
            dir.crear(f, "x");
            esperadas.insert(f);
        }
        nivel += "d/";
    }
    Criterios c = dir.criterios("x");
    c.incluir_subdirs = true;
    const auto todas = relativas(c);
    EXPECT_EQ(std::set<std::string>(todas.begin(), todas.end()), esperadas);
    ASSERT_EQ(todas.size(), esperadas.size());
    // A level's own file comes before everything deeper.
    nivel.clear();
    for (int i = 0; i + 1 < niveles; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(posicion(todas, nivel + "f.txt"), posicion(todas, nivel + "d/f.txt"));
        EXPECT_LT(posicion(todas, nivel + "f.txt"), posicion(todas, nivel + "h" + std::to_string(i) + "/x.txt"));
        nivel += "d/";
    }
}

// Reads as readdir(3), except that a directory holding an entry named "corte" fails with EIO
// where its listing would end, once every entry has been handed out.
OperacionesDelSistema listado_cortado()
{
    OperacionesDelSistema o = operaciones_del_sistema();
    // Directories seen holding an entry named "corte" whose listing has not yet ended.
    auto por_cortar = std::make_shared<std::set<DirectorioEnLectura*>>();
    o.leer_entrada_de_directorio = [por_cortar](DirectorioEnLectura& directorio) {
        dirent* entrada = operaciones_del_sistema().leer_entrada_de_directorio(directorio);
        if (entrada != nullptr) {
            if (std::string_view(entrada->d_name) == "corte")
                por_cortar->insert(&directorio);
            return entrada;
        }
        if (por_cortar->erase(&directorio) > 0)
            errno = EIO;
        return entrada;
    };
    return o;
}

struct CasoListadoCortado {
    const char* nombre;
    std::vector<const char*> archivos;
    std::set<std::string> esperados;
};

TEST(Recorrido, UnListadoQueFallaAMediasPasaPorAltoElDirectorioYSuSubarbol)
{
    const CasoListadoCortado casos[] = {
        {"subdirectorio", {"r.txt", "sub/a.txt", "sub/b.txt", "sub/corte", "sub/abajo/c.txt", "otro/o.txt"},
         {"r.txt", "otro/o.txt"}},
        {"raiz", {"r.txt", "corte", "otro/o.txt"}, {}},
    };
    const OperacionesDelSistema cortado = listado_cortado();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        for (const char* archivo : caso.archivos)
            dir.crear(archivo, "x");
        Criterios c = dir.criterios("x");
        c.incluir_subdirs = true;
        const auto todas = relativas(c, cortado);
        EXPECT_EQ(std::set<std::string>(todas.begin(), todas.end()), caso.esperados);
    }
}

// A replace never runs in the system's own folders, however the program was started there; a web
// server's pages and people's folders are not among them. A link to a system folder is one.
TEST(Recorrido, LasCarpetasDelSistemaSeReconocen)
{
    DirectorioTemporal dir;
    std::filesystem::create_directory_symlink("/usr/share", dir / "compartido");
    const std::pair<std::filesystem::path, bool> casos[] = {
        {"/", true},           {"/usr", true},     {"/usr/share/doc", true}, {"/etc", true},
        {"/bin", true},        {"/var", false},    {"/tmp", false},          {dir.ruta(), false},
        {dir / "compartido", true}, {"/no-existe-aqui", false},
    };
    for (const auto& [carpeta, esperado] : casos) {
        SCOPED_TRACE(carpeta.string());
        EXPECT_EQ(carpeta_del_sistema(carpeta), esperado);
    }
}

// A read of a file that comes short ends it only on a file system that reads through the page
// cache: tmpfs's does, /proc's gives a page at a time.
TEST(Recorrido, SoloDondeElSistemaLoDiceUnaLecturaCortaEsElFinal)
{
    struct statfs compartida;
    if (::statfs("/dev/shm", &compartida) != 0 || compartida.f_type != 0x01021994)
        GTEST_SKIP() << "/dev/shm no es un tmpfs";
    char plantilla[] = "/dev/shm/tesmivar-prueba-XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    const std::filesystem::path en_memoria = plantilla;
    std::ofstream(en_memoria / "a.txt") << "hola\n";
    for (const auto& [carpeta, esperado] : {std::pair{std::filesystem::path(en_memoria), true},
                                            std::pair{std::filesystem::path("/proc/self"), false}}) {
        SCOPED_TRACE(carpeta.string());
        Criterios c;
        c.directorio_raiz = carpeta;
        const std::vector<ArchivoEncontrado> archivos = listar_archivos(c);
        ASSERT_FALSE(archivos.empty());
        for (const ArchivoEncontrado& a : archivos)
            EXPECT_EQ(a.lectura_corta_es_el_final, esperado) << a.relativa;
    }
    std::filesystem::remove_all(en_memoria);
}

TEST(Recorrido, UnaRaizQueNoExisteTerminaLaPasada)
{
    Criterios c;
    c.directorio_raiz = "/no/existe/tesmivar";
    EXPECT_THROW(listar_archivos(c), std::filesystem::filesystem_error);
}

TEST(Recorrido, LosNombresQueNoSonUtf8SeMuestranLegibles)
{
    EXPECT_EQ(nombre_legible("caf\xE9.txt"), "café.txt");
    EXPECT_EQ(nombre_legible("ma\xF1" "ana/\x80.txt"), "mañana/€.txt");
    EXPECT_EQ(nombre_legible("año/ñ.txt"), "año/ñ.txt");
}

} // namespace
