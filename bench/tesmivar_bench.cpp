// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Headless driver of the search engine: runs passes over a directory and prints the entries
// on stdout, one a line: the relative path, a tab, the line numbers joined by commas, and, for
// a file whose rewrite failed, a tab and the reason as the report words it ("disco lleno").
// Then, on stderr, the files examined, the bytes read and the time per pass. The benchmark
// entry point, and a way to check the engine from outside the window.

#include "pasada/pasada.h"
#include "textos.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>
#endif

namespace {

// The arguments as UTF-8: Windows hands `main` its arguments in the local code page, which may
// not hold the search text or the folder's name.
std::vector<std::string> argumentos_utf8([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
#if defined(_WIN32)
    int n = 0;
    wchar_t** anchos = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    std::vector<std::string> r;
    for (int i = 0; i < n; ++i) {
        const int largo = ::WideCharToMultiByte(CP_UTF8, 0, anchos[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(static_cast<std::size_t>(largo > 0 ? largo - 1 : 0), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, anchos[i], -1, a.data(), largo, nullptr, nullptr);
        r.push_back(std::move(a));
    }
    ::LocalFree(anchos);
    return r;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

int uso()
{
    std::fprintf(stderr, "uso: tesmivar-bench [--mayusculas] [--subcarpetas] [--archivo NOMBRE] "
                         "[--extension EXT] [--reemplazo TEXTO] [--repetir N] [--hilos N] [--archivo-por-archivo] "
                         "[--sin-volcar] "
                         "TEXTO DIRECTORIO\n");
    return 2;
}

// What the command line asks for.
struct Pedido {
    Criterios criterios;
    EntornoPasada entorno;
    int repeticiones = 1;
};

// Nothing when the command line is not understood.
std::optional<Pedido> leer_pedido(const std::vector<std::string>& args)
{
    Pedido p;
    std::vector<std::string> posicionales;
    const int n = static_cast<int>(args.size());
    for (int i = 1; i < n; ++i) {
        const std::string_view a = args[static_cast<std::size_t>(i)];
        auto valor = [&]() -> const char* { return i + 1 < n ? args[static_cast<std::size_t>(++i)].c_str() : nullptr; };
        if (a == "--mayusculas") {
            p.criterios.case_sensitive = true;
        } else if (a == "--subcarpetas") {
            p.criterios.incluir_subdirs = true;
        } else if (a == "--archivo-por-archivo") {
            p.entorno.por_lotes = false;
        } else if (a == "--sin-volcar") {
            // Benchmarks only: what the flushes cost a replace, by the same pass without them. A
            // file replaced so may be lost, old and new, if the machine stops.
#if !defined(_WIN32)
            static OperacionesDelSistema sin_volcar = operaciones_del_sistema();
            sin_volcar.sincronizar = [](int) { return 0; };
            sin_volcar.empezar_volcado = [](int) {};
            p.entorno.operaciones = &sin_volcar;
#endif
        } else if (a == "--archivo" || a == "--extension" || a == "--reemplazo" || a == "--repetir" || a == "--hilos") {
            const char* v = valor();
            if (v == nullptr)
                return std::nullopt;
            if (a == "--archivo")
                p.criterios.archivo_especifico = v;
            else if (a == "--extension")
                p.criterios.extension_filtro = v;
            else if (a == "--reemplazo") {
                p.criterios.reemplazar = true;
                p.criterios.texto_reemplazo = v;
            } else if (a == "--repetir")
                p.repeticiones = std::max(1, std::atoi(v));
            else
                p.entorno.hilos = static_cast<unsigned>(std::max(1, std::atoi(v)));
        } else if (a == "--") {
            for (++i; i < n; ++i)
                posicionales.emplace_back(args[static_cast<std::size_t>(i)]);
        } else if (a.starts_with("--")) {
            return std::nullopt;
        } else {
            posicionales.emplace_back(a);
        }
    }
    if (posicionales.size() != 2 || posicionales[0].empty())
        return std::nullopt;
    p.criterios.texto_buscar = posicionales[0];
    p.criterios.directorio_raiz = std::filesystem::path(std::u8string(posicionales[1].begin(), posicionales[1].end()));
    return p;
}

// One entry a line: the path, a tab, the line numbers joined by commas, and the reason a rewrite
// failed. Written a megabyte at a time: one file can hold millions of lines.
void escribir_entradas(const std::vector<Resultado>& resultados)
{
    std::string salida;
    auto escribir_si_lleno = [&] {
        if (salida.size() > (1 << 20)) {
            std::fwrite(salida.data(), 1, salida.size(), stdout);
            salida.clear();
        }
    };
    for (const Resultado& r : resultados) {
        salida += r.archivo;
        salida += '\t';
        const char* separador = "";
        for (const std::uint64_t linea : r.lineas) {
            salida += separador;
            salida += std::to_string(linea);
            separador = ",";
            escribir_si_lleno();
        }
        if (const std::string_view motivo = textos::motivo(r.desenlace); !motivo.empty()) {
            salida += '\t';
            salida += motivo;
        }
        salida += '\n';
        escribir_si_lleno();
    }
    std::fwrite(salida.data(), 1, salida.size(), stdout);
    std::fflush(stdout);
}

// What it could not read or put back, one per line, on the error output: what it found stays
// alone on the standard output.
void escribir_no_examinados(const InformeDePasada& informe)
{
    for (const ArchivoRestaurado& r : informe.restaurados)
        std::fprintf(stderr, "%s\n", textos::restaurado(r).c_str());
    for (const EntradaIlegible& f : informe.ilegibles)
        std::fprintf(stderr, "no se pudo leer: %s\n", textos::archivo_ilegible(f.archivo, textos::motivo(f.motivo)).c_str());
    for (const EntradaIlegible& f : informe.carpetas_ilegibles)
        std::fprintf(stderr, "no se pudo abrir: %s\n", textos::archivo_ilegible(f.archivo, textos::motivo(f.motivo)).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Pedido> pedido = leer_pedido(argumentos_utf8(argc, argv));
    if (!pedido)
        return uso();
    const Criterios& criterios = pedido->criterios;
    const int repeticiones = pedido->repeticiones;
    Estadisticas estadisticas;
    pedido->entorno.estadisticas = &estadisticas;
    InformeDePasada informe;
    double segundos = 0;
    try {
        for (int r = 0; r < repeticiones; ++r) {
            const auto inicio = std::chrono::steady_clock::now();
            informe = ejecutar_pasada(criterios, pedido->entorno);
            segundos += std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tesmivar-bench: %s\n", e.what());
        return 1;
    }
    escribir_entradas(informe.resultados);
    escribir_no_examinados(informe);
    std::fprintf(stderr, "modo: %s\narchivos examinados: %llu\nbytes leidos: %llu\nsegundos por pasada: %.4f\n",
                 elegir_modo(criterios).c_str(),
                 static_cast<unsigned long long>(estadisticas.archivos_examinados / static_cast<unsigned>(repeticiones)),
                 static_cast<unsigned long long>(estadisticas.bytes_leidos / static_cast<unsigned>(repeticiones)),
                 segundos / repeticiones);
    return 0;
}
