// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Times drawing the report of a large pass in the real window (offscreen), beside the time of
// the pass itself: the window must not freeze for longer drawing a report than searching.
//
//   tesmivar-bench-reporte TEXTO DIRECTORIO    case not mattering, with subdirectories
//   tesmivar-bench-reporte --entradas N        N made-up entries of 25 line numbers each

#include "pasada.h"
#include "tesmivar_app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QApplication>

namespace {

double segundos_desde(std::chrono::steady_clock::time_point inicio)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "uso: tesmivar-bench-reporte TEXTO DIRECTORIO | --entradas N\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int sin_argumentos = 1;
    QApplication aplicacion(sin_argumentos, argv);
    aplicar_apariencia();

    std::vector<Resultado> resultados;
    std::string modo = "Insensible";
    double pasada = 0;
    if (std::strcmp(argv[1], "--entradas") == 0) {
        const long n = std::atol(argv[2]);
        for (long i = 0; i < n; ++i) {
            Resultado r{"carpeta/sub/archivo_" + std::to_string(i) + ".html", {}};
            for (std::uint64_t l = 1; l <= 25; ++l)
                r.lineas.push_back(l * 7);
            resultados.push_back(std::move(r));
        }
    } else {
        Criterios c;
        c.texto_buscar = argv[1];
        c.directorio_raiz = argv[2];
        c.incluir_subdirs = true;
        const auto inicio = std::chrono::steady_clock::now();
        resultados = ejecutar_pasada(c);
        pasada = segundos_desde(inicio);
        modo = elegir_modo(c);
    }
    std::size_t lineas = 0;
    for (const auto& r : resultados)
        lineas += r.lineas.size();

    TesmivarApp ventana;
    ventana.resize(1280, 900);
    ventana.show();
    QApplication::processEvents();
    const auto inicio = std::chrono::steady_clock::now();
    ventana.renderizar_resultados_en_div(modo, resultados);
    const double dibujo = segundos_desde(inicio);
    std::printf("entradas: %zu\nnumeros de linea: %zu\nsegundos de la pasada: %.3f\nsegundos del reporte: %.3f\n",
                resultados.size(), lineas, pasada, dibujo);
    return 0;
}
