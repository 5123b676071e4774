// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Times the window as a person meets it (offscreen), beside the engine alone, in one run:
// from a press on BUSCAR to the report laid out and painted, against the same pass run without
// a window and the pass with the window's progress counters; and the memory the line numbers
// take, per number held. Medians of the rounds, each round timing the three side by side, in
// turns.
//
//   tesmivar-bench-ventana [--vueltas N] TEXTO DIRECTORIO   case not mattering, with subfolders
//   tesmivar-bench-ventana --arranque                       ends once the form is first painted

#include "pasada/pasada.h"
#include "tesmivar_app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>

namespace {

using Reloj = std::chrono::steady_clock;

double segundos_desde(Reloj::time_point inicio) { return std::chrono::duration<double>(Reloj::now() - inicio).count(); }

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Quits the event loop once the window is first painted: the form's widgets cover the main
// window, which then gets no paint event of its own, so any widget painted counts; it quits once
// that painting is done.
class PrimeraPintura : public QObject {
public:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return QObject::eventFilter(objeto, evento);
    }
};

// Counts the paintings of the report's text (its view's viewport, or the view itself).
class Pinturas : public QObject {
public:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (evento->type() == QEvent::Paint &&
            (objeto->inherits("VistaReporte") || (objeto->parent() != nullptr && objeto->parent()->inherits("VistaReporte"))))
            ++veces;
        return QObject::eventFilter(objeto, evento);
    }
    int veces = 0;
};

// As main.cpp starts the program, up to the form's first painting; the time is taken from
// outside, the process's start included.
int arrancar(QApplication& aplicacion)
{
    aplicar_apariencia();
    TesmivarApp ventana;
    PrimeraPintura filtro;
    aplicacion.installEventFilter(&filtro);
    ventana.show();
    return QApplication::exec();
}

// The seconds of each pass each way, and the entries of the last.
struct Medidas {
    std::vector<double> sola, con_progreso, en_ventana;
    std::vector<Resultado> resultados;
};

// The pass alone, the pass with its progress followed, and the pass from the window's button up
// to its report painted.
Medidas medir(TesmivarApp& ventana, Pinturas& pinturas, const Criterios& criterios, int vueltas)
{
    Medidas m;
    std::vector<double>& sola = m.sola;
    std::vector<double>& con_progreso = m.con_progreso;
    std::vector<double>& en_ventana = m.en_ventana;
    std::vector<Resultado>& resultados = m.resultados;
    auto pasada_sola = [&] {
        const auto inicio = Reloj::now();
        resultados = ejecutar_pasada(criterios).resultados;
        sola.push_back(segundos_desde(inicio));
    };
    auto pasada_con_progreso = [&] {
        ProgresoPasada progreso;
        EntornoPasada entorno;
        entorno.progreso = &progreso;
        const auto inicio = Reloj::now();
        ejecutar_pasada(criterios, entorno);
        con_progreso.push_back(segundos_desde(inicio));
    };
    auto pasada_en_ventana = [&] {
        // The last report goes at the press: the first report painted after it is the new one,
        // whether in the round of events that ends the pass or in a later one.
        pinturas.veces = 0;
        const auto inicio = Reloj::now();
        ventana.btn_buscar->click();
        while (ventana.pasada_en_marcha())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The pass has ended and its report is laid out: up to its first painting, as a person
        // sees it.
        QTimer plazo;
        plazo.setSingleShot(true);
        plazo.start(10000);
        while (pinturas.veces == 0 && plazo.isActive())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        en_ventana.push_back(segundos_desde(inicio));
    };
    // Each round runs the three in another order, so that none always comes first after the
    // page cache and the processor settled; short passes get more rounds, about two seconds'
    // worth, as their medians move with the machine's noise.
    const auto comienzo = Reloj::now();
    for (int v = 0; v < vueltas || (v < 51 && segundos_desde(comienzo) < 2.0); ++v) {
        for (int k = 0; k < 3; ++k) {
            switch ((v + k) % 3) {
            case 0:
                pasada_sola();
                break;
            case 1:
                pasada_con_progreso();
                break;
            default:
                pasada_en_ventana();
            }
        }
        std::fprintf(stderr, "vuelta %d: pasada %.3f, con progreso %.3f, ventana %.3f\n", v, sola.back(),
                     con_progreso.back(), en_ventana.back());
    }

    return m;
}

void informar(const Medidas& m)
{
    std::size_t numeros = 0, memoria = 0;
    for (const Resultado& r : m.resultados) {
        numeros += r.lineas.size();
        memoria += r.lineas.memoria();
    }
    const double s = mediana(m.sola), p = mediana(m.con_progreso), w = mediana(m.en_ventana);
    // A tenth of a millisecond: a pass of 12 ms rounded to the millisecond moves its ratios by a twelfth.
    std::printf("entradas: %zu\nnumeros de linea: %zu\nbytes por numero: %.2f\nsegundos de la pasada sola: %.4f\n"
                "segundos con progreso: %.4f\nsegundos en la ventana: %.4f\nventana / pasada: %.2f\n"
                "progreso / pasada: %.3f\n",
                m.resultados.size(), numeros, numeros ? double(memoria) / double(numeros) : 0.0, s, p, w, w / s, p / s);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int sin_argumentos = 1;
    QApplication aplicacion(sin_argumentos, argv);

    if (argc == 2 && std::strcmp(argv[1], "--arranque") == 0)
        return arrancar(aplicacion);
    int vueltas = 3;
    int a = 1;
    if (argc == 5 && std::strcmp(argv[1], "--vueltas") == 0) {
        vueltas = std::max(1, std::atoi(argv[2]));
        a = 3;
    }
    if (argc - a != 2) {
        std::fprintf(stderr, "uso: tesmivar-bench-ventana [--vueltas N] TEXTO DIRECTORIO | --arranque\n");
        return 2;
    }
    // The window searches the folder it runs in.
    std::filesystem::current_path(argv[a + 1]);
    Criterios criterios;
    criterios.texto_buscar = argv[a];
    // As the window gives it: the folder it runs in, by its full name.
    criterios.directorio_raiz = std::filesystem::current_path();
    criterios.incluir_subdirs = true;

    aplicar_apariencia();
    TesmivarApp ventana;
    ventana.resize(1280, 900);
    ventana.show();
    ventana.txt_buscar->setText(QString::fromUtf8(argv[a]));
    ventana.cmb_ambito->setCurrentIndex(1);
    QApplication::processEvents();

    Pinturas pinturas;
    aplicacion.installEventFilter(&pinturas);

    informar(medir(ventana, pinturas, criterios, vueltas));
    return 0;
}
