// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// The report's rows: how its text wraps into them, stays in place across a new width, follows a
// drag, and is painted, selected or not.

#include "ayuda_ventana.h"
#include "estilo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>

using Estilo = VistaReporte::Estilo;

class PruebaFilasDelReporte : public QObject {
    Q_OBJECT

private slots:
    void init() { aplicar_apariencia(); }

    // The painter's pen changes only with the style: a selection still draws its text in the
    // highlight's colours, and what it leaves out in its own, the numbers after it too.
    void UnaSeleccionSePintaResaltadaYLoDemasEnSuColor_data()
    {
        QTest::addColumn<int>("filas_seleccionadas");
        QTest::addRow("sin seleccion") << 0;
        QTest::addRow("las primeras filas") << 2;
        QTest::addRow("todo seleccionado") << -1;
    }

    void UnaSeleccionSePintaResaltadaYLoDemasEnSuColor()
    {
        QFETCH(int, filas_seleccionadas);
        TesmivarApp ventana;
        ventana.resize(1000, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        Lineas muchas;
        for (std::uint64_t n = 1; n <= 200; ++n)
            muchas.push_back(n * 11);
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", muchas}}});
        VistaReporte* caja = reporte(ventana);
        QVERIFY(caja != nullptr);
        const QImage sin_seleccion = caja->viewport()->grab().toImage();
        caja->setFocus();
        if (filas_seleccionadas < 0)
            caja->seleccionar_todo();
        for (int f = 0; f < filas_seleccionadas; ++f)
            QTest::keyClick(caja, Qt::Key_Down, Qt::ShiftModifier);
        const QImage imagen = caja->viewport()->grab().toImage();
        const QRgb verde = QColor(QString::fromLatin1(estilo::verde_reporte)).rgb();
        const QRgb resaltado = caja->palette().color(QPalette::Highlight).rgb();
        int verdes = 0, resaltados = 0;
        for (int y = 0; y < imagen.height(); ++y)
            for (int x = 0; x < imagen.width(); ++x) {
                const QRgb p = imagen.pixel(x, y) | 0xff000000u;
                verdes += p == verde;
                resaltados += p == resaltado;
            }
        QCOMPARE(verdes > 0, filas_seleccionadas >= 0);
        QCOMPARE(resaltados > 0, filas_seleccionadas != 0);
        // Numbers are drawn from their glyphs outside a selection and shaped as text inside it:
        // both put the same glyphs in the same places, so that selecting changes only colours.
        // An edge that is barely touched may round to the background in one pair of colours and
        // not in the other: a few dozen points, where a glyph one pixel off moves thousands.
        if (filas_seleccionadas < 0) {
            const QRgb fondo = caja->viewport()->palette().color(caja->viewport()->backgroundRole()).rgb();
            int tinta = 0, distintos = 0;
            for (int y = 0; y < imagen.height(); ++y)
                for (int x = 0; x < imagen.width(); ++x) {
                    const QRgb a = sin_seleccion.pixel(x, y) | 0xff000000u, b = imagen.pixel(x, y) | 0xff000000u;
                    const bool en_a = a != (fondo | 0xff000000u);
                    tinta += en_a;
                    distintos += en_a != (b != (fondo | 0xff000000u) && b != (resaltado | 0xff000000u));
                }
            QVERIFY(tinta > 1000);
            QVERIFY2(distintos * 500 < tinta, qPrintable(QStringLiteral("%1 of %2").arg(distintos).arg(tinta)));
        }
    }

    // A hundred thousand numbers in one paragraph: laid out at once, and it reads, wraps, selects
    // and copies as one text, with no line break where a row wraps.
    void UnParrafoEnormeSeLeeYSeleccionaComoUnSoloTexto()
    {
        TesmivarApp ventana;
        ventana.resize(800, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        Lineas muchas;
        QStringList numeros;
        for (std::uint64_t n = 1; n <= 100000; ++n) {
            muchas.push_back(n * 3);
            numeros << QString::number(n * 3);
        }
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", muchas}}});
        VistaReporte* caja = reporte(ventana);
        const QString esperado = QStringLiteral("1. a.txt en las líneas: ") + numeros.join(QStringLiteral(", ")) +
                                 QStringLiteral("\n\n");
        QCOMPARE(caja->texto(), esperado);

        QTest::mouseClick(caja->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(caja, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(caja->texto_seleccionado(), esperado);

        // A drag from the start of the first row to the end of the third.
        const int alto = QFontMetrics(VistaReporte::fuente(Estilo::negrita)).lineSpacing();
        QTest::mousePress(caja->viewport(), Qt::LeftButton, {}, QPoint(1, 1));
        QTest::mouseMove(caja->viewport(), QPoint(caja->viewport()->width() - 1, 2 * alto + alto / 2));
        QTest::mouseRelease(caja->viewport(), Qt::LeftButton, {}, QPoint(caja->viewport()->width() - 1, 2 * alto + alto / 2));
        const QString arrastrado = caja->texto_seleccionado();
        QVERIFY2(arrastrado.size() > 100, qPrintable(arrastrado));
        QVERIFY(esperado.startsWith(arrastrado));
        QVERIFY(!arrastrado.contains(QLatin1Char('\n')));

        // Narrower, it wraps into more rows, and the scroll range follows as the rows below the
        // screen are laid out while the window is idle.
        QScrollBar* barra = caja->verticalScrollBar();
        QTest::qWait(100);
        const int antes = barra->maximum();
        QVERIFY(antes > 0);
        caja->setFixedWidth(caja->width() / 2);
        QTRY_VERIFY(barra->maximum() > antes * 3 / 2);
        QTest::qWait(100);
        // Scrolled to the end, the last number is there to be clicked.
        barra->setValue(barra->maximum());
        QTest::mouseDClick(caja->viewport(), Qt::LeftButton, {}, QPoint(2, caja->viewport()->height() - 3 * alto));
        QVERIFY(numeros.contains(caja->texto_seleccionado()));
    }

    // A name wider than the box breaks between its characters, and nothing of it is lost.
    void UnNombreMasAnchoQueLaCajaSeParteEnFilas()
    {
        TesmivarApp ventana;
        ventana.resize(800, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        const std::string nombre = "carpeta/" + std::string(300, 'x') + "/pagina.html";
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{nombre, {4}}}});
        VistaReporte* caja = reporte(ventana);
        QCOMPARE(caja->texto(), QStringLiteral("1. %1 en las líneas: 4\n\n").arg(QString::fromStdString(nombre)));
        // The second row is the name's middle, and a drag across it takes that row's part (a
        // double click on a name opens its file).
        const int alto = QFontMetrics(VistaReporte::fuente(Estilo::negrita)).lineSpacing();
        const int y = 4 + alto + alto / 2;
        QTest::mousePress(caja->viewport(), Qt::LeftButton, {}, QPoint(1, y));
        QTest::mouseMove(caja->viewport(), QPoint(caja->viewport()->width() - 1, y));
        QTest::mouseRelease(caja->viewport(), Qt::LeftButton, {}, QPoint(caja->viewport()->width() - 1, y));
        const QString parte = caja->texto_seleccionado();
        QVERIFY2(parte.size() > 10, qPrintable(parte));
        QVERIFY(QString::fromStdString(nombre).contains(parte));
    }

    // A narrower box wraps every row anew; what was at its top stays there.
    void AlEstrecharseSeQuedaLaFilaDeArriba()
    {
        TesmivarApp ventana;
        ventana.resize(1000, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        std::vector<Resultado> muchos;
        for (int i = 0; i < 300; ++i) {
            Lineas lineas;
            for (std::uint64_t n = 1; n <= 40; ++n)
                lineas.push_back(n * 1000 + static_cast<std::uint64_t>(i));
            muchos.push_back({"archivo" + std::to_string(i) + ".txt", lineas});
        }
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = muchos});
        VistaReporte* caja = reporte(ventana);
        QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(caja)->textInterface();
        // A row's height is the bar's step: scrolled by whole steps, a row stands at the top.
        QScrollBar* barra = caja->verticalScrollBar();
        QTRY_VERIFY(barra->maximum() > 0);
        QTest::qWait(100);
        const auto arriba = [&] {
            QApplication::processEvents();
            caja->viewport()->repaint();
            return t->offsetAtPoint(caja->viewport()->mapToGlobal(QPoint(6, barra->singleStep() / 2)));
        };
        barra->setValue(barra->maximum() / 2 / barra->singleStep() * barra->singleStep());
        const int antes = arriba();
        QVERIFY(antes > 0);
        for (const int ancho : {caja->width() * 2 / 3, caja->width() / 2, caja->width()}) {
            caja->setFixedWidth(ancho);
            const int ahora = arriba();
            int desde = -1, hasta = -1;
            const QString fila = t->textAtOffset(ahora, QAccessible::LineBoundary, &desde, &hasta);
            QVERIFY2(desde <= antes && antes < hasta,
                     qPrintable(QStringLiteral("ancho %1: %2 no está en la fila de arriba, %3").arg(ancho).arg(antes).arg(fila)));
        }
    }

    // A drag that rests below the box goes on bringing the text up, and selecting it.
    void UnArrastreQueSeDetieneDebajoSigueBajando()
    {
        TesmivarApp ventana;
        ventana.resize(900, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        std::vector<Resultado> muchos;
        for (int i = 0; i < 300; ++i)
            muchos.push_back({"archivo" + std::to_string(i) + ".txt", {1, 2, 3}});
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = muchos});
        VistaReporte* caja = reporte(ventana);
        QScrollBar* barra = caja->verticalScrollBar();
        QTest::mousePress(caja->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        const QPoint debajo(20, caja->viewport()->height() + 10);
        QMouseEvent movido(QEvent::MouseMove, debajo, caja->viewport()->mapToGlobal(debajo), Qt::NoButton,
                           Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(caja->viewport(), &movido);
        const int tras_mover = barra->value();
        QTRY_VERIFY(barra->value() >= tras_mover + 5 * barra->singleStep());
        QTest::mouseRelease(caja->viewport(), Qt::LeftButton, {}, debajo);
        const int al_soltar = barra->value();
        QVERIFY(caja->texto_seleccionado().count(QLatin1Char('\n')) >= 5);
        QTest::qWait(200);
        QCOMPARE(barra->value(), al_soltar);
    }

    // A path wider than the box breaks after a separator, never inside a folder's name.
    void UnaRutaLargaSeParteTrasUnSeparador_data()
    {
        QTest::addColumn<QString>("separador");
        QTest::addRow("/") << QStringLiteral("/");
        QTest::addRow("\\") << QStringLiteral("\\");
    }

    void UnaRutaLargaSeParteTrasUnSeparador()
    {
        QFETCH(QString, separador);
        TesmivarApp ventana;
        ventana.resize(800, 700);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        const QString ruta = QStringList{QStringLiteral("carpeta"), QString(30, QLatin1Char('x')),
                                         QString(30, QLatin1Char('y')), QString(30, QLatin1Char('z')),
                                         QStringLiteral("pagina.html")}
                                 .join(separador);
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{ruta.toStdString(), {4}}}});
        VistaReporte* caja = reporte(ventana);
        QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(caja)->textInterface();
        const QString texto = caja->texto();
        const int inicio = static_cast<int>(texto.indexOf(ruta)), fin = inicio + static_cast<int>(ruta.size());
        QStringList filas;
        int partes = 0;
        for (int desde = 0, hasta = 0; hasta < fin; desde = hasta) {
            filas << t->textAtOffset(desde, QAccessible::LineBoundary, &desde, &hasta);
            if (desde > inicio && desde < fin) {
                ++partes;
                QVERIFY2(texto.mid(desde - 1, 1) == separador, qPrintable(filas.join(QLatin1Char('|'))));
            }
        }
        QVERIFY2(partes >= 1, qPrintable(filas.join(QLatin1Char('|'))));
        // It starts on the row of its number.
        QVERIFY2(filas.front().startsWith(QStringLiteral("1. carpeta")), qPrintable(filas.front()));
    }
};

QTEST_MAIN(PruebaFilasDelReporte)
#include "reporte_filas_test.moc"
