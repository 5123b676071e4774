// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// What only the Windows file layer does, on real folders: names with "\", compared without regard
// to case, names that are not valid UTF-16, line ends kept, the read-only attribute, a file another program holds, links and junctions, long paths, hard links.

#include "pasada/pasada.h"

#include "directorio_temporal.h"
#include "escritura/diario.h"
#include "recorrido.h"
#include "sistema_archivos.h"
#include "sistema_archivos_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {


std::vector<Resultado> reemplazar(const DirectorioTemporal& dir, const std::string& buscado, const std::string& por)
{
    Criterios c = dir.criterios(buscado);
    c.reemplazar = true;
    c.texto_reemplazo = por;
    c.incluir_subdirs = true;
    return ejecutar_pasada(c).resultados;
}

TEST(Windows, LosNombresLlevanBarraInvertidaYSoloCambianLasOcurrencias)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "hola\nx\r\nhola");
    dir.crear("sub/pagina.html", "\xEF\xBB\xBFhola\rfin\n");
    dir.crear("latin.txt", "caf\xE9 hola\n");
    dir.crear("herramienta.exe", "hola");
    dir.crear("SETUP.EXE", "hola");
    const auto resultados = reemplazar(dir, "hola", "adiós");
    std::vector<std::string> nombres;
    for (const Resultado& r : resultados) {
        nombres.push_back(r.archivo);
        EXPECT_EQ(r.desenlace, Desenlace::hecha) << r.archivo;
    }
    std::sort(nombres.begin(), nombres.end());
    EXPECT_EQ(nombres, (std::vector<std::string>{"a.txt", "latin.txt", "sub\\pagina.html"}));
    // Line ends stay as they were: a script's LF is not turned into CR LF.
    EXPECT_EQ(dir.leer("a.txt"), "adiós\nx\r\nadiós");
    EXPECT_EQ(dir.leer("sub/pagina.html"), "\xEF\xBB\xBF" "adiós\rfin\n");
    // Not UTF-8: the replacement in Windows-1252.
    EXPECT_EQ(dir.leer("latin.txt"), "caf\xE9 adi\xF3s\n");
    EXPECT_EQ(dir.leer("herramienta.exe"), "hola");
    EXPECT_EQ(dir.leer("SETUP.EXE"), "hola");
}

// A file larger than a piece, which Linux copies in stretches from file to file and Windows writes
// as bytes: every byte outside the occurrences comes out as it was.
TEST(Windows, UnArchivoGrandeConservaCadaByteFueraDeLasOcurrencias)
{
    DirectorioTemporal dir;
    std::string relleno;
    while (relleno.size() < (std::size_t(3) << 20))
        relleno += "l\xC3\xADnea sin nada\r\notra\n";
    dir.crear("grande.txt", "hola " + relleno + "hola\r\n" + relleno + relleno + "y hola");
    const auto resultados = reemplazar(dir, "hola", "adiós");
    ASSERT_EQ(resultados.size(), 1u);
    EXPECT_EQ(resultados[0].desenlace, Desenlace::hecha);
    EXPECT_TRUE(dir.leer("grande.txt") == "adiós " + relleno + "adiós\r\n" + relleno + relleno + "y adiós");
}

// Windows' file systems do not tell names apart by case, and neither do the name rules.
TEST(Windows, LosNombresSeComparanSinDistinguirMayusculas)
{
    DirectorioTemporal dir;
    for (const char* nombre : {"SETUP.EXE", "Setup.Exe", "Index.html", "PAGINA.HTML", "nota.txt"})
        dir.crear(nombre, "hola\n");
    struct Caso {
        const char* nombre;
        const char* archivo;
        const char* extension;
        std::vector<std::string> esperados;
    };
    const Caso casos[] = {
        {"todo", "", "*.*", {"Index.html", "PAGINA.HTML", "nota.txt"}},
        {"extension en minusculas", "", "*.html", {"Index.html", "PAGINA.HTML"}},
        {"nombre en minusculas", "index.html", "*.*", {"Index.html"}},
        {"un exe por su nombre", "setup.exe", "*.*", {}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Criterios c = dir.criterios("hola");
        c.archivo_especifico = caso.archivo;
        c.extension_filtro = caso.extension;
        std::vector<std::string> nombres;
        for (const Resultado& r : ejecutar_pasada(c).resultados)
            nombres.push_back(r.archivo);
        std::sort(nombres.begin(), nombres.end());
        EXPECT_EQ(nombres, caso.esperados);
    }
}

// A name that is not valid UTF-16 (an unpaired surrogate, which NTFS allows) is shown with U+FFFD
// but opened and rewritten under its own name, not under the text shown.
TEST(Windows, UnNombreConSurrogateSueltoSeAbreYReescribePorSuNombre)
{
    DirectorioTemporal dir;
    const std::wstring carpeta = LR"(\\?\)" + dir.ruta().wstring();
    const std::wstring raro = carpeta + L"\\raro" + wchar_t(0xD800) + L".txt";
    // Another file under the name the text shown would give, which must get its own rewrite.
    const std::wstring visible = carpeta + L"\\raro\uFFFD.txt";
    auto escribir = [](const std::wstring& ruta, std::string_view bytes) {
        const HANDLE h = ::CreateFileW(ruta.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        DWORD escritos = 0;
        ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &escritos, nullptr);
        ::CloseHandle(h);
        return true;
    };
    auto leer = [](const std::wstring& ruta) {
        const HANDLE h = ::CreateFileW(ruta.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        char contenido[64] = {};
        DWORD leidos = 0;
        if (h != INVALID_HANDLE_VALUE) {
            ::ReadFile(h, contenido, sizeof contenido, &leidos, nullptr);
            ::CloseHandle(h);
        }
        return std::string(contenido, leidos);
    };
    if (!escribir(raro, "hola raro\n"))
        GTEST_SKIP() << "este sistema no admite ese nombre (error " << ::GetLastError() << ")";
    ASSERT_TRUE(escribir(visible, "hola visible\n"));
    const auto resultados = reemplazar(dir, "hola", "adiós");
    ASSERT_EQ(resultados.size(), 2u);
    for (const Resultado& r : resultados) {
        EXPECT_EQ(r.archivo, "raro\xEF\xBF\xBD.txt");
        EXPECT_EQ(r.desenlace, Desenlace::hecha);
    }
    EXPECT_EQ(leer(raro), "adiós raro\n");
    EXPECT_EQ(leer(visible), "adiós visible\n");
}

// The pieces of one large file are read at once from several threads, each at its own offset,
// from the one handle the pass opened.
TEST(Windows, DosTrozosDeUnArchivoSeLeenALaVezDesdeDosHilos)
{
    DirectorioTemporal dir;
    std::string contenido(std::size_t(4) << 20, '\0');
    for (std::size_t i = 0; i < contenido.size(); ++i)
        contenido[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    dir.crear("grande.txt", contenido);
    const Descriptor archivo = abrir_para_leer((dir / "grande.txt").string());
    ASSERT_TRUE(archivo);
    auto leer_mitad = [&](std::size_t desde, bool& igual) {
        std::vector<char> memoria(65536);
        igual = true;
        for (int vuelta = 0; vuelta < 4; ++vuelta)
            for (std::size_t k = desde; k < desde + contenido.size() / 2; k += memoria.size()) {
                const std::int64_t n = leer_en(archivo.get(), memoria.data(), memoria.size(), k);
                igual = igual && n == static_cast<std::int64_t>(memoria.size()) &&
                        std::string_view(memoria.data(), memoria.size()) == std::string_view(contenido).substr(k, memoria.size());
            }
    };
    bool primera = false;
    bool segunda = false;
    std::thread otro(leer_mitad, contenido.size() / 2, std::ref(segunda));
    leer_mitad(0, primera);
    otro.join();
    EXPECT_TRUE(primera);
    EXPECT_TRUE(segunda);
    // The end of the file is told as such on that handle too.
    char resto[16];
    EXPECT_EQ(leer_en(archivo.get(), resto, sizeof resto, contenido.size()), 0);
}

TEST(Windows, UnArchivoDeSoloLecturaNoSeToca)
{
    DirectorioTemporal dir;
    dir.crear("protegido.txt", "hola\n");
    ASSERT_TRUE(::SetFileAttributesW((dir / "protegido.txt").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    const auto resultados = reemplazar(dir, "hola", "adios");
    ASSERT_EQ(resultados.size(), 1u);
    EXPECT_EQ(resultados[0].desenlace, Desenlace::solo_lectura);
    EXPECT_EQ(dir.leer("protegido.txt"), "hola\n");
}

TEST(Windows, UnArchivoQueOtroProgramaTieneAbiertoConservaSusBytesYSuEntrada)
{
    DirectorioTemporal dir;
    dir.crear("abierto.txt", "hola\n");
    // Another program that lets others read the file, but neither write nor remove it.
    const HANDLE otro = ::CreateFileW((dir / "abierto.txt").wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(otro, INVALID_HANDLE_VALUE);
    const auto resultados = reemplazar(dir, "hola", "adios");
    ::CloseHandle(otro);
    ASSERT_EQ(resultados.size(), 1u);
    EXPECT_EQ(resultados[0].lineas, Lineas{1});
    EXPECT_NE(resultados[0].desenlace, Desenlace::hecha);
    EXPECT_EQ(dir.leer("abierto.txt"), "hola\n");
    EXPECT_EQ(dir.nombres(), std::vector<std::string>{"abierto.txt"});
}

// An antivirus or an indexer that holds the file for a moment: the rewrite waits for it, within
// about a second, instead of telling the file as held.
TEST(Windows, UnArchivoRetenidoUnMomentoSeReescribeAlSoltarse)
{
    DirectorioTemporal dir;
    dir.crear("indexado.txt", "hola\n");
    const HANDLE otro = ::CreateFileW((dir / "indexado.txt").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(otro, INVALID_HANDLE_VALUE);
    std::jthread soltar([otro] {
        ::Sleep(300);
        ::CloseHandle(otro);
    });
    const auto resultados = reemplazar(dir, "hola", "adios");
    ASSERT_EQ(resultados.size(), 1u);
    EXPECT_EQ(resultados[0].desenlace, Desenlace::hecha);
    soltar.join();
    EXPECT_EQ(dir.leer("indexado.txt"), "adios\n");
}

// What the user sees of a file stays: hidden, system, archive, not indexed.
TEST(Windows, LosAtributosDelArchivoSeConservan)
{
    const DWORD casos[] = {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
                           FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_ARCHIVE};
    for (const DWORD atributos : casos) {
        SCOPED_TRACE(atributos);
        DirectorioTemporal dir;
        dir.crear("oculto.txt", "hola\n");
        const std::wstring ruta = (dir / "oculto.txt").wstring();
        ASSERT_TRUE(::SetFileAttributesW(ruta.c_str(), atributos));
        // What the file system keeps of them (Wine keeps neither the archive bit's absence nor
        // "not indexed").
        const DWORD conservados =
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        const DWORD antes = ::GetFileAttributesW(ruta.c_str()) & conservados;
        const auto resultados = reemplazar(dir, "hola", "adios");
        ASSERT_EQ(resultados.size(), 1u);
        EXPECT_EQ(resultados[0].desenlace, Desenlace::hecha);
        EXPECT_EQ(dir.leer("oculto.txt"), "adios\n");
        EXPECT_EQ(::GetFileAttributesW(ruta.c_str()) & conservados, antes);
    }
}

// From a listing's attributes and reparse tag: a link to a folder is not entered, a cloud
// provider's folder is; a file whose content is only in the cloud is not opened. Wine has no cloud
// files, so these go through the function the walk asks.
TEST(Windows, LasCarpetasDeLaNubeSeEntranYSusArchivosSinDescargarNoSeAbren)
{
    constexpr unsigned long nube = 0x9000601A; // a cloud files provider's tag
    constexpr unsigned long en_acceso = 0x00400000, al_abrir = 0x00040000;
    struct Caso {
        const char* nombre;
        unsigned long atributos;
        unsigned long etiqueta;
        EntradaDeListado esperada;
    };
    const Caso casos[] = {
        {"carpeta", FILE_ATTRIBUTE_DIRECTORY, 0, EntradaDeListado::entrar},
        {"carpeta en la nube", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, nube, EntradaDeListado::entrar},
        {"enlace a carpeta", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK,
         EntradaDeListado::saltar},
        {"unión", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_MOUNT_POINT,
         EntradaDeListado::saltar},
        {"archivo", FILE_ATTRIBUTE_ARCHIVE, 0, EntradaDeListado::archivo},
        {"archivo descargado", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT, nube, EntradaDeListado::archivo},
        {"solo en la nube", FILE_ATTRIBUTE_REPARSE_POINT | en_acceso, nube, EntradaDeListado::solo_en_la_nube},
        {"se descarga al abrir", FILE_ATTRIBUTE_OFFLINE | al_abrir, 0, EntradaDeListado::solo_en_la_nube},
        {"enlace a archivo", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, EntradaDeListado::archivo},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        EXPECT_EQ(clase_de_entrada(caso.atributos, caso.etiqueta), caso.esperada);
    }
}

// A replace never runs in the Windows folder, anything in it, or a drive's root, where a program
// started as administrator, or from a shortcut without a folder, may find itself.
TEST(Windows, LasCarpetasDelSistemaSeReconocen)
{
    wchar_t windows[MAX_PATH + 1];
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH + 1);
    ASSERT_GT(n, 0u);
    const std::filesystem::path sistema(std::wstring(windows, n));
    DirectorioTemporal dir;
    const std::pair<std::filesystem::path, bool> casos[] = {
        {sistema, true},
        {sistema / "system32", true},
        {sistema.root_path(), true},
        {dir.ruta(), false},
    };
    for (const auto& [carpeta, esperado] : casos) {
        SCOPED_TRACE(carpeta.string());
        EXPECT_EQ(carpeta_del_sistema(carpeta), esperado);
    }
}

TEST(Windows, UnEnlaceADirectorioNoSeEntraYUnEnlaceAArchivoSeReescribeDetras)
{
    DirectorioTemporal dir;
    dir.crear("real/dentro.txt", "hola\n");
    dir.crear("destino.txt", "hola\n");
    const bool carpeta = ::CreateSymbolicLinkW((dir / "enlace_carpeta").wstring().c_str(),
                                               (dir / "real").wstring().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    const bool archivo =
        ::CreateSymbolicLinkW((dir / "enlace.txt").wstring().c_str(), (dir / "destino.txt").wstring().c_str(), 0);
    if (!carpeta || !archivo)
        GTEST_SKIP() << "no se pueden crear enlaces simbólicos aquí (error " << ::GetLastError() << ")";
    if (::GetFileAttributesW((dir / "enlace.txt").wstring().c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "CreateSymbolicLinkW dice que creó el enlace y no hay nada (Wine 8 no crea enlaces)";
    const auto resultados = reemplazar(dir, "hola", "adios");
    std::vector<std::string> nombres;
    for (const Resultado& r : resultados)
        nombres.push_back(r.archivo);
    std::sort(nombres.begin(), nombres.end());
    EXPECT_EQ(nombres, (std::vector<std::string>{"destino.txt", "enlace.txt", "real\\dentro.txt"}));
    EXPECT_EQ(dir.leer("destino.txt"), "adios\r\n");
    const DWORD atributos = ::GetFileAttributesW((dir / "enlace.txt").wstring().c_str());
    EXPECT_NE(atributos & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
}

TEST(Windows, UnaRutaDeMasDe260CaracteresSeBuscaYSeReescribe)
{
    DirectorioTemporal dir;
    std::string relativa;
    for (int nivel = 0; nivel < 6; ++nivel)
        relativa += std::string(60, static_cast<char>('a' + nivel)) + "/";
    relativa += "hondo.txt";
    std::filesystem::path hondo = dir / relativa;
    hondo.make_preferred();
    ASSERT_GT(hondo.wstring().size(), 300u);
    std::filesystem::create_directories(std::filesystem::path(LR"(\\?\)" + hondo.parent_path().wstring()));
    const HANDLE h = ::CreateFileW((LR"(\\?\)" + hondo.wstring()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD escritos = 0;
    ::WriteFile(h, "x\nhola\n", 7, &escritos, nullptr);
    ::CloseHandle(h);
    const auto resultados = reemplazar(dir, "hola", "adios");
    ASSERT_EQ(resultados.size(), 1u);
    EXPECT_EQ(resultados[0].lineas, Lineas{2});
    EXPECT_EQ(resultados[0].desenlace, Desenlace::hecha);
}

TEST(Windows, UnArchivoConDosNombresSeReescribeEnSuSitioUnaVez)
{
    DirectorioTemporal dir;
    dir.crear("uno.txt", "hola hola\n");
    if (!::CreateHardLinkW((dir / "dos.txt").wstring().c_str(), (dir / "uno.txt").wstring().c_str(), nullptr))
        GTEST_SKIP() << "no se pueden crear enlaces duros aquí (error " << ::GetLastError() << ")";
    const auto resultados = reemplazar(dir, "hola", "hola hola");
    ASSERT_EQ(resultados.size(), 2u);
    for (const Resultado& r : resultados)
        EXPECT_EQ(r.desenlace, Desenlace::hecha) << r.archivo;
    // Replaced once, through either name, and the two names are still one file.
    EXPECT_EQ(dir.leer("uno.txt"), "hola hola hola hola\n");
    EXPECT_EQ(dir.leer("dos.txt"), "hola hola hola hola\n");
    const HANDLE h = ::CreateFileW((dir / "uno.txt").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(::GetFileInformationByHandle(h, &info));
    ::CloseHandle(h);
    EXPECT_EQ(info.nNumberOfLinks, 2u);
    // Its journal went once the new bytes were flushed.
    EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"dos.txt", "uno.txt"}));
}

// A journal left by a rewrite in place that was cut short: the next pass puts the old bytes back,
// unless a rewrite still holds it open.
TEST(Windows, UnDiarioAbandonadoSeRestauraYUnoAbiertoNo)
{
    for (const bool abierto : {false, true}) {
        SCOPED_TRACE(abierto ? "abierto" : "abandonado");
        DirectorioTemporal dir;
        // What an overwrite from "hola viejo" to "HOLA NUEVO, más largo" leaves when it is cut short.
        const std::string viejo = "hola viejo\n", nuevo = "HOLA NUEVO, más largo\n";
        dir.crear("a.txt", viejo);
        IdentidadArchivo suyo;
        {
            const Descriptor d = abrir_para_leer((dir / "a.txt").string());
            suyo = estado_de(d.get())->identidad;
        }
        dir.crear("a.txt", nuevo.substr(0, 6) + viejo.substr(6) + std::string(nuevo.size() - viejo.size(), '\0'));
        dir.crear("a.txt.tesmivar-diario", nuevo + viejo);
        {
            const Descriptor d(::CreateFileW((dir / "a.txt.tesmivar-diario").wstring().c_str(),
                                             GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
            const std::optional<std::string> registro =
                registro_de_diario(d.get(), {suyo.dispositivo, suyo.nodo, nuevo.size(), viejo.size()});
            ASSERT_TRUE(registro);
            LARGE_INTEGER fin{};
            DWORD escritos = 0;
            ASSERT_TRUE(::SetFilePointerEx(d.get(), fin, nullptr, FILE_END));
            ASSERT_TRUE(::WriteFile(d.get(), registro->data(), static_cast<DWORD>(registro->size()), &escritos, nullptr));
        }
        const HANDLE retenido =
            abierto ? ::CreateFileW((dir / "a.txt.tesmivar-diario").wstring().c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                    : INVALID_HANDLE_VALUE;
        InformeDePasada informe = ejecutar_pasada(dir.criterios("hola viejo"));
        const std::vector<ArchivoRestaurado>& restaurados = informe.restaurados;
        const std::vector<Resultado> resultados = informe.resultados;
        if (retenido != INVALID_HANDLE_VALUE)
            ::CloseHandle(retenido);
        EXPECT_EQ(restaurados.size(), abierto ? 0u : 1u);
        EXPECT_EQ(dir.leer("a.txt").substr(0, 4), abierto ? "HOLA" : "hola");
        if (!abierto) {
            EXPECT_EQ(dir.leer("a.txt"), viejo);
        }
        EXPECT_EQ(resultados.size(), abierto ? 0u : 1u);
        EXPECT_EQ(std::filesystem::exists(dir / "a.txt.tesmivar-diario"), abierto);
    }
}

} // namespace
