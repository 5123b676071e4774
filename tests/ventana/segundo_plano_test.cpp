// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// The pass runs on a thread of its own: the window goes on drawing and answering, shows how far
// the pass has gone, keeps its form still meanwhile, and a close never leaves a folder half
// replaced. The file system is made slow on purpose.

#include "ayuda_ventana.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <unistd.h>

Q_DECLARE_METATYPE(std::vector<EntradaIlegible>)
Q_DECLARE_METATYPE(std::vector<ArchivoRestaurado>)

namespace {

QString progreso(TesmivarApp& ventana)
{
    // Looked up afresh on each call; a label that is not there reads as empty text, which the
    // polling loops take as "nothing to see yet".
    auto* l = ventana.frame_resultados_div->findChild<QLabel*>(QStringLiteral("lbl_progreso"));
    return l == nullptr ? QString() : l->text();
}

// Counts the paint events of a widget.
class ContadorDePintado : public QObject {
public:
    int pintados = 0;

protected:
    bool eventFilter(QObject*, QEvent* evento) override
    {
        if (evento->type() == QEvent::Paint)
            ++pintados;
        // False lets the event go on to the widget, so counting does not stop it from being
        // painted.
        return false;
    }
};

// The widgets that must be disabled while a pass runs and enabled again once it ends.
std::vector<QWidget*> controles(TesmivarApp& v)
{
    return {v.txt_buscar, v.txt_reemplazar, v.chk_reemplazar, v.chk_case, v.txt_archivo_esp, v.cmb_extension,
            v.cmb_ambito, v.btn_buscar};
}

// The system's operations on a slow file system: a file whose path ends in `sufijo` waits
// `espera` before it is opened.
OperacionesDelSistema con_espera(std::chrono::milliseconds espera, std::string sufijo = {})
{
    OperacionesDelSistema o = operaciones_del_sistema();
    o.antes_de_abrir = [=](const std::string& ruta) {
        if (ruta.ends_with(sufijo))
            std::this_thread::sleep_for(espera);
    };
    return o;
}

// The window's next passes on one thread, file by file, through `lentas`.
void buscar_despacio(TesmivarApp& ventana, const OperacionesDelSistema& lentas)
{
    ventana.entorno_pasada.hilos = 1;
    ventana.entorno_pasada.por_lotes = false;
    ventana.entorno_pasada.operaciones = &lentas;
}

} // namespace

class PruebaSegundoPlano : public QObject {
    Q_OBJECT

private slots:
    void LaVentanaSigueVivaMientrasBuscaYMuestraElProgreso()
    {
        DirectorioTemporal dir;
        for (int i = 0; i < 40; ++i)
            dir.crear(std::to_string(i) + ".txt", i % 4 == 0 ? "hola\n" : "nada\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        static const OperacionesDelSistema lentas = con_espera(std::chrono::milliseconds(25));
        buscar_despacio(ventana, lentas);
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        ContadorDePintado contador;
        ventana.btn_buscar->installEventFilter(&contador);
        int disparos = 0;
        QTimer reloj;
        QObject::connect(&reloj, &QTimer::timeout, [&] { ++disparos; });
        reloj.start(20);

        QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton);
        QVERIFY(ventana.pasada_en_marcha());
        for (QWidget* c : controles(ventana))
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        QStringList vistos;
        QElapsedTimer espera;
        espera.start();
        while (ventana.pasada_en_marcha() && espera.elapsed() < 30000) {
            QTest::qWait(20);
            if (!progreso(ventana).isEmpty() && !vistos.contains(progreso(ventana)))
                vistos << progreso(ventana);
        }
        QVERIFY(!ventana.pasada_en_marcha());
        // Timers and paint events went on while the pass ran, and the line told how far it was.
        QVERIFY2(disparos >= 10, qPrintable(QString::number(disparos)));
        QVERIFY(contador.pintados > 0);
        QVERIFY2(vistos.size() >= 2, qPrintable(vistos.join(QStringLiteral(" | "))));
        QVERIFY(vistos.first().startsWith(QStringLiteral("Buscando… ")));
        QVERIFY(vistos.last().contains(QStringLiteral("con el texto")));
        // Then the report, and the form back.
        QCOMPARE(texto_del_reporte(ventana).count(QStringLiteral(" en las líneas: ")), 10);
        for (QWidget* c : controles(ventana))
            QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    }

    // The keyboard stays on BUSCAR while its pass runs: greyed like the rest of the form, still
    // the focus, so that nothing moves for a screen reader to read; it takes no press meanwhile.
    void ElFocoSeQuedaEnBuscarMientrasBusca()
    {
        DirectorioTemporal dir;
        for (int i = 0; i < 20; ++i)
            dir.crear(std::to_string(i) + ".txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        static const OperacionesDelSistema lentas = con_espera(std::chrono::milliseconds(25));
        buscar_despacio(ventana, lentas);
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        ventana.btn_buscar->setFocus();
        QList<QWidget*> focos;
        QObject::connect(qApp, &QApplication::focusChanged, &ventana, [&](QWidget*, QWidget* ahora) { focos << ahora; });
        QTest::keyClick(ventana.btn_buscar, Qt::Key_Space);
        QVERIFY(ventana.pasada_en_marcha());
        QCOMPARE(QApplication::focusWidget(), ventana.btn_buscar);
        QVERIFY(ventana.btn_buscar->property("apagado").toBool());
        for (QWidget* c : controles(ventana))
            if (c != ventana.btn_buscar)
                QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        // Pressed again meanwhile, nothing happens: the report comes once, from the one pass.
        QTest::keyClick(ventana.btn_buscar, Qt::Key_Space);
        QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton);
        esperar_pasada(ventana);
        QVERIFY(focos.isEmpty());
        QCOMPARE(QApplication::focusWidget(), ventana.btn_buscar);
        QVERIFY(!ventana.btn_buscar->property("apagado").toBool());
        QCOMPARE(texto_del_reporte(ventana).count(QStringLiteral(" en las líneas: ")), 20);
        QVERIFY(!ventana.pasada_en_marcha());
    }

    // A second pass leaves the page where it was: the progress line stands at the top of the
    // last report's place, the page keeps its height and its scroll bar, and the form its width.
    void LaPaginaNoSeMueveMientrasBusca()
    {
        DirectorioTemporal dir;
        for (int i = 0; i < 8; ++i)
            dir.crear(std::to_string(i) + ".txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.resize(800, 600);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton);
        esperar_pasada(ventana);
        QScrollBar* barra = ventana.scroll_frame->verticalScrollBar();
        QTRY_VERIFY(barra->isVisible() && barra->maximum() > 0);
        QCOMPARE(barra->value(), barra->maximum());
        const int maximo = barra->maximum(), ancho = ventana.btn_buscar->width();
        const QRect seccion = ventana.frame_resultados_div->geometry();

        static const OperacionesDelSistema lentas = con_espera(std::chrono::milliseconds(40));
        buscar_despacio(ventana, lentas);
        QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton);
        QVERIFY(ventana.pasada_en_marcha());
        QTest::qWait(60);
        QApplication::processEvents();
        QVERIFY(ventana.pasada_en_marcha());
        auto* linea = ventana.frame_resultados_div->findChild<QLabel*>(QStringLiteral("lbl_progreso"));
        QVERIFY(linea != nullptr && linea->isVisible());
        QCOMPARE(ventana.frame_resultados_div->geometry(), seccion);
        QVERIFY(barra->isVisible());
        QCOMPARE(barra->maximum(), maximo);
        QCOMPARE(barra->value(), maximo);
        QCOMPARE(ventana.btn_buscar->width(), ancho);
        // Its text at the top of the place, not in the middle of the empty box.
        QVERIFY(linea->alignment() & Qt::AlignTop);
        QVERIFY2(linea->y() < 30, qPrintable(QString::number(linea->y())));
        esperar_pasada(ventana);
        QCOMPARE(texto_del_reporte(ventana).count(QStringLiteral(" en las líneas: ")), 8);
        QCOMPARE(ventana.frame_resultados_div->geometry(), seccion);
    }

    // With large files the line tells the bytes too, in megabytes of a million bytes; with small
    // ones it stays as it was. A large file of zeros is searched first, and the pass then waits
    // before a small one in a subfolder.
    void ConArchivosGrandesElProgresoCuentaMegas_data()
    {
        QTest::addColumn<qint64>("tamano");
        QTest::addColumn<QString>("linea");
        QTest::addRow("menos de 64 MiB") << qint64(64 * 1024 * 1024 - 1)
                                         << QStringLiteral("Buscando… 1 archivo examinado, 0 con el texto");
        QTest::addRow("64 MiB") << qint64(64 * 1024 * 1024)
                                << QStringLiteral("Buscando… 1 archivo examinado, 0 con el texto (67 de 67 MB)");
    }

    void ConArchivosGrandesElProgresoCuentaMegas()
    {
        QFETCH(qint64, tamano);
        QFETCH(QString, linea);
        DirectorioTemporal dir;
        dir.crear("grande.bin", "");
        // Sparse: no disk is written, and the zeros read from memory.
        std::filesystem::resize_file(dir.ruta() / "grande.bin", static_cast<std::uintmax_t>(tamano));
        dir.crear("sub/b.txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        static const OperacionesDelSistema lentas = con_espera(std::chrono::milliseconds(1500), "b.txt");
        buscar_despacio(ventana, lentas);
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        ventana.cmb_ambito->setCurrentIndex(1);
        QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(progreso(ventana), linea, 20000);
        esperar_pasada(ventana);
    }

    void CerrarMientrasBuscaTerminaEnseguidaSinEscribir()
    {
        DirectorioTemporal dir;
        for (int i = 0; i < 200; ++i)
            dir.crear(std::to_string(i) + ".txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        static const OperacionesDelSistema lentas = con_espera(std::chrono::milliseconds(20));
        buscar_despacio(ventana, lentas);
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        QTest::mouseClick(ventana.chk_reemplazar, Qt::LeftButton);
        ventana.txt_reemplazar->setText(QStringLiteral("adiós"));
        QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(ventana.pasada_en_marcha());
        QElapsedTimer reloj;
        reloj.start();
        QVERIFY(!ventana.close());
        esperar_pasada(ventana);
        QVERIFY2(reloj.elapsed() < 1000, qPrintable(QString::number(reloj.elapsed())));
        QVERIFY(!ventana.isVisible());
        for (int i = 0; i < 200; ++i)
            QCOMPARE(dir.leer(std::to_string(i) + ".txt"), std::string("hola\n"));
    }

    void CerrarMientrasReemplazaDejaTerminarLasReescrituras()
    {
        DirectorioTemporal dir;
        for (int i = 0; i < 12; ++i)
            dir.crear(std::to_string(i) + ".txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        // Writing is slow: each rewrite takes a while.
        static OperacionesDelSistema lentas = operaciones_del_sistema();
        lentas.escribir = [](int d, const void* datos, std::size_t largo) -> std::int64_t {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            return ::write(d, datos, largo);
        };
        ventana.entorno_pasada.operaciones = &lentas;
        ventana.entorno_pasada.hilos = 1;
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        QTest::mouseClick(ventana.chk_reemplazar, Qt::LeftButton);
        ventana.txt_reemplazar->setText(QStringLiteral("adiós"));
        QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(progreso(ventana).startsWith(QStringLiteral("Reemplazando… ")), 10000);
        QVERIFY(!ventana.close());
        QTRY_VERIFY_WITH_TIMEOUT(progreso(ventana).startsWith(QStringLiteral("Terminando de reemplazar… ")), 2000);
        QVERIFY(ventana.isVisible());
        esperar_pasada(ventana);
        QVERIFY(!ventana.isVisible());
        for (int i = 0; i < 12; ++i)
            QCOMPARE(dir.leer(std::to_string(i) + ".txt"), std::string("adiós\n"));
    }

    // A pass that fails as a whole says why, and the report of the one before goes.
    void UnFalloDeTodaLaPasadaSeAvisaYBorraElReporteAnterior()
    {
        DirectorioTemporal dir;
        dir.crear("a.txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        pulsar_buscar(ventana);
        QVERIFY(reporte(ventana) != nullptr);
        static OperacionesDelSistema sin_hilos = operaciones_del_sistema();
        sin_hilos.lanzar_hilo = [](std::function<void()>) -> std::jthread {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
        ventana.entorno_pasada.operaciones = &sin_hilos;
        QString aviso;
        cerrar_aviso_al_aparecer(&aviso);
        pulsar_buscar(ventana);
        QTRY_VERIFY_WITH_TIMEOUT(!aviso.isEmpty(), 5000);
        QVERIFY2(aviso.startsWith(QStringLiteral("No se pudo completar la búsqueda: ")), qPrintable(aviso));
        QVERIFY(reporte(ventana) == nullptr);
        QVERIFY(ventana.btn_buscar->isEnabled());
    }

    // The folders that could not be opened follow the files, in the same grey paragraph; the files
    // put back after an interrupted replace come first.
    void LasCarpetasQueNoSePudieronAbrirSiguenALosArchivos_data()
    {
        QTest::addColumn<std::vector<ArchivoRestaurado>>("restaurados");
        QTest::addColumn<std::vector<EntradaIlegible>>("archivos");
        QTest::addColumn<std::vector<EntradaIlegible>>("carpetas");
        QTest::addColumn<QString>("final");
        QTest::addRow("una carpeta") << std::vector<ArchivoRestaurado>{} << std::vector<EntradaIlegible>{}
                                     << std::vector<EntradaIlegible>{{"privado/", Ilegible::sin_permiso}}
                                     << QStringLiteral("a.txt en las líneas: 1\n\n"
                                                       "No se pudo abrir 1 carpeta:\nprivado/: sin permiso de lectura");
        QTest::addRow("archivos y carpetas")
            << std::vector<ArchivoRestaurado>{} << std::vector<EntradaIlegible>{{"bloqueado.txt", Ilegible::en_uso}}
            << std::vector<EntradaIlegible>{{"privado/", Ilegible::sin_permiso}, {"sub/otra/", Ilegible::desaparecido}}
            << QStringLiteral("a.txt en las líneas: 1\n\nNo se pudo leer 1 archivo:\n"
                              "bloqueado.txt: otro programa lo tiene abierto\n"
                              "No se pudieron abrir 2 carpetas:\nprivado/: sin permiso de lectura\n"
                              "sub/otra/: ya no existe");
        QTest::addRow("restaurados")
            << std::vector<ArchivoRestaurado>{{"web/índice.html", "web/índice.html.tesmivar-diario", Restauracion::hecha},
                                              {"b.txt", "b.txt.tesmivar-diario", Restauracion::fallida},
                                              {"nota.txt", "nota.txt.tesmivar-diario", Restauracion::archivo_cambiado}}
            << std::vector<EntradaIlegible>{} << std::vector<EntradaIlegible>{{"privado/", Ilegible::sin_permiso}}
            << QStringLiteral("a.txt en las líneas: 1\n\n"
                              "Se restauró web/índice.html tras un reemplazo interrumpido\n"
                              "No se pudo restaurar b.txt tras un reemplazo interrumpido\n"
                              "nota.txt.tesmivar-diario tiene una copia de un reemplazo interrumpido; el archivo "
                              "cambió después y no se restauró\n"
                              "No se pudo abrir 1 carpeta:\nprivado/: sin permiso de lectura");
    }

    void LasCarpetasQueNoSePudieronAbrirSiguenALosArchivos()
    {
        QFETCH(std::vector<ArchivoRestaurado>, restaurados);
        QFETCH(std::vector<EntradaIlegible>, archivos);
        QFETCH(std::vector<EntradaIlegible>, carpetas);
        QFETCH(QString, final);
        TesmivarApp ventana;
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", {1}}}, .ilegibles = archivos, .carpetas_ilegibles = carpetas, .restaurados = restaurados});
        VistaReporte* caja = reporte(ventana);
        QVERIFY2(caja->texto().endsWith(final), qPrintable(caja->texto()));
        // Headings and lines alike in grey.
        const QString inicio = final.mid(final.indexOf(QStringLiteral("\n\n")) + 2);
        QString grises;
        for (const auto& [texto, estilo] : caja->fragmentos())
            if (estilo == VistaReporte::Estilo::gris)
                grises += (grises.isEmpty() ? QString() : QStringLiteral("\n")) + texto;
        QCOMPARE(grises, inicio);
    }

    // "The text is not there" and "Tesmivar could not look" read differently.
    void LosArchivosQueNoSePudieronLeerSeNombranAlFinal()
    {
        std::vector<Resultado> resultados{{"a.txt", {1}}};
        std::vector<EntradaIlegible> ilegibles{{"bloqueado.txt", Ilegible::en_uso},
                                               {"sub/privado.txt", Ilegible::sin_permiso}};
        TesmivarApp ventana;
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = resultados, .ilegibles = ilegibles});
        const QString texto = texto_del_reporte(ventana);
        QVERIFY2(texto.endsWith(QStringLiteral("a.txt en las líneas: 1\n\nNo se pudieron leer 2 archivos:\n"
                                               "bloqueado.txt: otro programa lo tiene abierto\n"
                                               "sub/privado.txt: sin permiso de lectura")),
                 qPrintable(texto));
    }
};

// Supplies `main`, which creates the application and runs the private slots, each `_data` slot
// feeding its namesake. The `.moc` is included below because the `Q_OBJECT` class is defined in a
// source file.
QTEST_MAIN(PruebaSegundoPlano)
#include "segundo_plano_test.moc"
