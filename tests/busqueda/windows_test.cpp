// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// What only the Windows file layer does, on real folders: names with "\", CR LF written back, the
// read-only attribute, a file another program holds, links and junctions, long paths, hard links.

#include "pasada.h"

#include "directorio_temporal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

using Lineas = std::vector<std::uint64_t>;

std::vector<Resultado> reemplazar(const DirectorioTemporal& dir, const std::string& buscado, const std::string& por)
{
    Criterios c = dir.criterios(buscado);
    c.reemplazar = true;
    c.texto_reemplazo = por;
    c.incluir_subdirs = true;
    return ejecutar_pasada(c);
}

TEST(Windows, LosNombresLlevanBarraInvertidaYElTextoVuelveConCrLf)
{
    DirectorioTemporal dir;
    dir.crear("a.txt", "hola\nx\r\nhola");
    dir.crear("sub/pagina.html", "\xEF\xBB\xBFhola\rfin\n");
    dir.crear("latin.txt", "caf\xE9 hola\n");
    dir.crear("herramienta.exe", "hola");
    dir.crear("MAYUS.EXE", "hola");
    const auto resultados = reemplazar(dir, "hola", "adiós");
    std::vector<std::string> nombres;
    for (const Resultado& r : resultados) {
        nombres.push_back(r.archivo);
        EXPECT_EQ(r.reescritura, Reescritura::hecha) << r.archivo;
    }
    std::sort(nombres.begin(), nombres.end());
    EXPECT_EQ(nombres, (std::vector<std::string>{"MAYUS.EXE", "a.txt", "latin.txt", "sub\\pagina.html"}));
    EXPECT_EQ(dir.leer("a.txt"), "adiós\r\nx\r\nadiós");
    EXPECT_EQ(dir.leer("sub/pagina.html"), "\xEF\xBB\xBF" "adiós\r\nfin\r\n");
    // Not UTF-8: byte for byte, its own line end kept.
    EXPECT_EQ(dir.leer("latin.txt"), "caf\xE9 adiós\n");
    EXPECT_EQ(dir.leer("herramienta.exe"), "hola");
}

TEST(Windows, UnArchivoDeSoloLecturaNoSeToca)
{
    DirectorioTemporal dir;
    dir.crear("protegido.txt", "hola\n");
    ASSERT_TRUE(::SetFileAttributesW((dir / "protegido.txt").wstring().c_str(), FILE_ATTRIBUTE_READONLY));
    const auto resultados = reemplazar(dir, "hola", "adios");
    ASSERT_EQ(resultados.size(), 1u);
    EXPECT_EQ(resultados[0].reescritura, Reescritura::solo_lectura);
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
    EXPECT_NE(resultados[0].reescritura, Reescritura::hecha);
    EXPECT_EQ(dir.leer("abierto.txt"), "hola\n");
    EXPECT_EQ(dir.nombres(), std::vector<std::string>{"abierto.txt"});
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
    EXPECT_EQ(resultados[0].reescritura, Reescritura::hecha);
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
        EXPECT_EQ(r.reescritura, Reescritura::hecha) << r.archivo;
    // Replaced once, through either name, and the two names are still one file.
    EXPECT_EQ(dir.leer("uno.txt"), "hola hola hola hola\r\n");
    EXPECT_EQ(dir.leer("dos.txt"), "hola hola hola hola\r\n");
    const HANDLE h = ::CreateFileW((dir / "uno.txt").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(::GetFileInformationByHandle(h, &info));
    ::CloseHandle(h);
    EXPECT_EQ(info.nNumberOfLinks, 2u);
}

} // namespace
