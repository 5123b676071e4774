// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ayuda_ventana.h"
#include "estilo.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QUrl>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

using Estilo = VistaReporte::Estilo;

// Checks the report section of the window: its text, its styles, its place on the page and what a
// gesture on a file name does. Only the gesture test runs a real search over files on disk; the
// others hand made-up results to renderizar_resultados_en_div and read back what the section then
// holds. Each slot ending in _data feeds its rows to the test of the same name, which runs once
// per row on this same object. Addresses that would be opened end up in abiertas, which the
// gesture test empties before it acts and inspects afterwards.
class PruebaReporte : public QObject {
    Q_OBJECT

public slots:
    // QDesktopServices calls this by name through the meta-object, so it must stay an invokable
    // slot taking one QUrl. A rename here needs the same change in the string given to
    // setUrlHandler, which the compiler does not check.
    void recibir_direccion(const QUrl& url) { abiertas << url; }

private:
    QList<QUrl> abiertas;

private slots:
    // Qt Test calls init() before every test and again before every data row, so the appearance is
    // in place before a window is built.
    void init() { aplicar_apariencia(); }

    // A file's name in the report opens it: a double click or Enter on it, or its menu, which
    // also opens its folder or copies its path; a file gone, or that nothing opens, is told. The
    // report stays as it was.
    void UnNombreDelReporteAbreSuArchivo_data()
    {
        // For the menu rows gesto is also the exact label of the action to trigger, so a label
        // changed in the menu must change here too. abierta is relative to the temporary folder,
        // and empty when nothing may be opened; %1 in aviso stands for the file's name.
        QTest::addColumn<QString>("gesto");
        QTest::addColumn<bool>("borrado");
        QTest::addColumn<bool>("sin_aplicacion");
        QTest::addColumn<QString>("abierta");
        QTest::addColumn<QString>("aviso");
        QTest::addRow("doble clic") << "doble clic" << false << false << "sub/b.txt" << QString();
        QTest::addRow("enter") << "enter" << false << false << "sub/b.txt" << QString();
        QTest::addRow("menú, abrir archivo") << "Abrir archivo" << false << false << "sub/b.txt" << QString();
        QTest::addRow("menú, abrir la carpeta")
            << "Abrir la carpeta que lo contiene" << false << false << "sub" << QString();
        QTest::addRow("menú, copiar la ruta") << "Copiar la ruta" << false << false << QString() << QString();
        QTest::addRow("borrado") << "doble clic" << true << false << QString()
                                 << QStringLiteral("El archivo %1 ya no existe.");
        QTest::addRow("sin aplicación") << "enter" << false << true << "sub/b.txt"
                                        << QStringLiteral("Ninguna aplicación pudo abrir %1.");
        // The start of this text picks the double-click branch, and its ending moves the target
        // from the name to the line number.
        QTest::addRow("doble clic en los números") << "doble clic números" << false << false << QString() << QString();
    }

    // Long: each gesture of the table above reaches its file through the same report, with the
    // same fake handler and the same warnings.
    void UnNombreDelReporteAbreSuArchivo()
    {
        QFETCH(QString, gesto);
        QFETCH(bool, borrado);
        QFETCH(bool, sin_aplicacion);
        QFETCH(QString, abierta);
        QFETCH(QString, aviso);
        DirectorioTemporal dir;
        dir.crear("a.txt", "hola\n");
        dir.crear("sub/b.txt", "nada\nhola\n");
        EnDirectorio en(dir.ruta());
        // Any address at all is caught, so that nothing reaches a real application.
        for (const char* esquema : {"file", "https", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(esquema), this, "recibir_direccion");
        // The handlers belong to the whole application and point to this object. A failed QVERIFY
        // or QCOMPARE returns from the function at once, so only a guard removes them on every way
        // out.
        const auto quitar = qScopeGuard([] {
            for (const char* esquema : {"file", "https", "http"})
                QDesktopServices::unsetUrlHandler(QString::fromLatin1(esquema));
        });
        abiertas.clear();
        TesmivarApp ventana;
        ventana.resize(1200, 900);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        if (sin_aplicacion)
            ventana.abrir_url = [this](const QUrl& url) {
                abiertas << url;
                return false;
            };
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        // The pass has to reach the subfolder: were sub/b.txt not in the report, indexOf would
        // give -1 and the caret would land at 0, on no name at all.
        ventana.cmb_ambito->setCurrentIndex(1);
        pulsar_buscar(ventana);
        VistaReporte* caja = reporte(ventana);
        const QString texto = caja->texto();
        const QString nombre = QDir::toNativeSeparators(QStringLiteral("sub/b.txt"));
        const auto fragmentos = caja->fragmentos();
        // Deleted only after the pass, so that the report still names it.
        if (borrado)
            std::filesystem::remove(dir.ruta() / "sub" / "b.txt");

        // The caret, or the pointer, on the second letter of the name, or on its line number.
        const bool en_numeros = gesto.endsWith(QStringLiteral("números"));
        const qsizetype donde = en_numeros ? texto.indexOf(QStringLiteral(": 2")) + 2 : texto.indexOf(nombre) + 1;
        QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(caja)->textInterface();
        caja->setFocus();
        t->setCursorPosition(static_cast<int>(donde));
        // characterRect answers in screen coordinates, while the mouse events below need the
        // viewport's. The caret was set just before because Enter has no pointer to tell it which
        // name is meant.
        const QRect letra = t->characterRect(static_cast<int>(donde));
        const QPoint punto = caja->viewport()->mapFromGlobal(letra.center());
        // Emptied so that the path compared at the end can only come from this gesture.
        QApplication::clipboard()->clear();
        QString visto;
        // Set up before the gesture, as a warning may come up while the gesture is still being
        // handled.
        cerrar_aviso_al_aparecer(&visto);
        if (gesto.startsWith(QStringLiteral("doble clic"))) {
            QTest::mouseDClick(caja->viewport(), Qt::LeftButton, {}, punto);
        } else if (gesto == QStringLiteral("enter")) {
            QTest::keyClick(caja, Qt::Key_Return);
        } else {
            // Scheduled before the event is sent, because a menu run with exec() keeps sendEvent
            // from returning until it closes; the timer then fires inside the menu's own loop. If
            // sendEvent returns at once, it fires during the 100 ms wait below, while the locals
            // it captures by reference still exist.
            QTimer::singleShot(50, [&] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                    for (QAction* a : menu->actions())
                        if (a->text() == gesto)
                            a->trigger();
                // Triggering an action from code does not close its menu, and a label that matches
                // nothing leaves it open too.
                if (QApplication::activePopupWidget() != nullptr)
                    QApplication::activePopupWidget()->close();
            });
            QContextMenuEvent menu(QContextMenuEvent::Mouse, punto, caja->viewport()->mapToGlobal(punto));
            QApplication::sendEvent(caja->viewport(), &menu);
        }
        QTest::qWait(100);

        const QString ruta = QDir::toNativeSeparators(QString::fromStdString((dir.ruta() / "sub" / "b.txt").string()));
        QCOMPARE(visto, aviso.arg(nombre));
        if (abierta.isEmpty()) {
            QVERIFY(abiertas.isEmpty());
        } else {
            // Exactly one, so a gesture that opens its file twice fails as well.
            QCOMPARE(abiertas.size(), 1);
            QCOMPARE(QDir::toNativeSeparators(abiertas.front().toLocalFile()),
                     QDir::toNativeSeparators(QString::fromStdString((dir.ruta() / abierta.toStdString()).string())));
        }
        if (gesto == QStringLiteral("Copiar la ruta"))
            QCOMPARE(QApplication::clipboard()->text(), ruta);
        // On the digits a double click keeps its usual meaning and selects the word, here the lone
        // 2.
        if (en_numeros)
            QCOMPARE(caja->texto_seleccionado(), QStringLiteral("2"));
        // The report reads and looks as before.
        QCOMPARE(caja->texto(), texto);
        QCOMPARE(caja->fragmentos(), fragmentos);
    }

    void CadaEntradaEsUnParrafoNumeradoConRutaEnNegritaYLineasEnVerde()
    {
        TesmivarApp ventana;
        ventana.show();
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", {3, 7}}, {"sub/b.html", {1}}}});
        VistaReporte* caja = reporte(ventana);
        QVERIFY(caja != nullptr);
        QCOMPARE(caja->texto(), QStringLiteral("1. a.txt en las líneas: 3, 7\n\n2. sub/b.html en las líneas: 1\n\n"));
        auto* titulo = ventana.frame_resultados_div->findChild<QLabel*>(QStringLiteral("titulo_res"));
        QCOMPARE(titulo->text(), QStringLiteral("Coincidencias encontradas [Modo: Insensible]:"));

        // Runs are split at line breaks too, so look each piece up by its text.
        const auto piezas = caja->fragmentos();
        // Gives the style of the first piece whose whole text matches. A piece missing or split in
        // another way comes back as gris, so the checks below then judge that style instead.
        auto estilo_de = [&](const QString& texto) {
            for (const auto& [t, e] : piezas)
                if (t == texto)
                    return e;
            return Estilo::gris;
        };
        const QColor verde(QStringLiteral("#28a745"));
        QCOMPARE(VistaReporte::fuente(estilo_de(QStringLiteral("1. "))).weight(), QFont::Normal);
        QCOMPARE(VistaReporte::fuente(estilo_de(QStringLiteral("a.txt"))).weight(), QFont::Bold);
        QVERIFY(VistaReporte::color(estilo_de(QStringLiteral("a.txt"))) != verde);
        QCOMPARE(VistaReporte::fuente(estilo_de(QStringLiteral(" en las líneas: "))).weight(), QFont::Normal);
        QCOMPARE(VistaReporte::color(estilo_de(QStringLiteral("3, 7"))), verde);
        QCOMPARE(VistaReporte::fuente(estilo_de(QStringLiteral("3, 7"))).weight(), QFont::Bold);
        QCOMPARE(VistaReporte::fuente(estilo_de(QStringLiteral("3, 7"))).pixelSize(), 20);
    }

    void UnaReescrituraFallidaLlevaSuMotivoEnRojo_data()
    {
        QTest::addColumn<int>("reescritura");
        QTest::addColumn<QString>("nota");
        // The outcome travels as an int, which needs no metatype declaration, and the test casts
        // it back. addRow takes a printf format, hence "%s" for the name.
        const auto fila = [](const char* nombre, Desenlace r, const char* nota) {
            QTest::addRow("%s", nombre) << static_cast<int>(r) << QString::fromUtf8(nota);
        };
        fila("no pedida", Desenlace::no_pedida, "");
        fila("hecha", Desenlace::hecha, "");
        fila("disco lleno", Desenlace::disco_lleno, " — no se reemplazó: disco lleno");
        fila("sin permiso", Desenlace::sin_permiso, " — no se reemplazó: sin permiso de escritura");
        fila("solo lectura", Desenlace::solo_lectura, " — no se reemplazó: archivo de solo lectura");
        fila("archivo cambiado", Desenlace::archivo_cambiado,
             " — no se reemplazó: el archivo cambió durante la búsqueda");
        fila("archivo desaparecido", Desenlace::archivo_desaparecido, " — no se reemplazó: el archivo ya no existe");
        fila("memoria insuficiente", Desenlace::memoria_insuficiente, " — no se reemplazó: memoria insuficiente");
        fila("error de escritura", Desenlace::error_de_escritura, " — no se reemplazó: error al escribir");
    }

    void UnaReescrituraFallidaLlevaSuMotivoEnRojo()
    {
        QFETCH(int, reescritura);
        QFETCH(QString, nota);
        TesmivarApp ventana;
        ventana.show();
        ventana.renderizar_resultados_en_div(
            "Reemplazo activo", {.resultados = {{"a.txt", {3, 7}, static_cast<Desenlace>(reescritura)}, {"sub/b.html", {1}, Desenlace::hecha}}});
        VistaReporte* caja = reporte(ventana);
        // The entry after it, replaced, carries no note.
        QCOMPARE(caja->texto(), QStringLiteral("1. a.txt en las líneas: 3, 7") + nota +
                                          QStringLiteral("\n\n2. sub/b.html en las líneas: 1\n\n"));

        // The line numbers stay green; the note, and nothing else, is red, bold and as large.
        const QColor rojo(QStringLiteral("#dc3545"));
        QStringList rojas;
        // Without this flag a report with no separate "3, 7" piece would pass, as the colour check
        // inside the loop would never run.
        bool lineas_vistas = false;
        for (const auto& [texto, estilo] : caja->fragmentos()) {
            if (texto == QStringLiteral("3, 7")) {
                lineas_vistas = true;
                QCOMPARE(VistaReporte::color(estilo), QColor(QStringLiteral("#28a745")));
            }
            if (VistaReporte::color(estilo) != rojo)
                continue;
            rojas << texto;
            QCOMPARE(VistaReporte::fuente(estilo).weight(), QFont::Bold);
            QCOMPARE(VistaReporte::fuente(estilo).pixelSize(), 20);
            QCOMPARE(VistaReporte::fuente(estilo).family(), QStringLiteral("Arial"));
        }
        QVERIFY(lineas_vistas);
        // Comparing the whole list proves two things: the note is a single piece, and nothing else
        // is red. For the outcomes with no note the list must be empty.
        QCOMPARE(rojas, nota.isEmpty() ? QStringList() : QStringList{nota});
    }

    void SinEntradasSoloSeMuestraElAviso()
    {
        TesmivarApp ventana;
        ventana.show();
        ventana.renderizar_resultados_en_div("Sensible a Mayús/Minús", {.resultados = {}});
        QCOMPARE(texto_del_reporte(ventana), QStringLiteral("No se encontraron coincidencias con los criterios buscados."));
    }

    void UnaSegundaPasadaReemplazaElReporteEnSuSitio()
    {
        TesmivarApp ventana;
        ventana.resize(1000, 700);
        ventana.show();
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", {1}}}});
        const QRect lugar = ventana.frame_resultados_div->geometry();
        QVERIFY(ventana.frame_resultados_div->isVisible());
        QVERIFY(ventana.frame_resultados_div->geometry().top() > ventana.lbl_firma->geometry().bottom());
        ventana.renderizar_resultados_en_div("Reemplazo activo", {.resultados = {{"b.txt", {2}}}});
        // No events are processed between the second rendering and these counts, so an old widget
        // still a child while it waits for deleteLater() would be counted too.
        QCOMPARE(ventana.frame_resultados_div->findChildren<VistaReporte*>().size(), 1);
        QCOMPARE(ventana.frame_resultados_div->findChildren<QLabel*>().size(), 1);
        QCOMPARE(ventana.frame_resultados_div->findChildren<QFrame*>(QStringLiteral("linea_azul")).size(), 1);
        QCOMPARE(ventana.frame_resultados_div->geometry().top(), lugar.top());
        QCOMPARE(texto_del_reporte(ventana), QStringLiteral("1. b.txt en las líneas: 2\n\n"));
    }

    void LaVentanaBajaHastaElReporteYElReporteEmpiezaArriba()
    {
        TesmivarApp ventana;
        ventana.resize(900, 600);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        std::vector<Resultado> muchos;
        // Enough entries to overflow the report's own view, so that its scroll bar has somewhere
        // to be other than the top.
        for (int i = 0; i < 200; ++i)
            muchos.push_back({"archivo" + std::to_string(i) + ".txt", {1, 2, 3}});
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = muchos});
        QScrollBar* barra = ventana.scroll_frame->verticalScrollBar();
        // With nothing to scroll the next comparison would be 0 against 0 and prove nothing.
        QVERIFY(barra->maximum() > 0);
        QCOMPARE(barra->value(), barra->maximum());
        QCOMPARE(reporte(ventana)->verticalScrollBar()->value(), 0);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc is included below because the
// Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(PruebaReporte)
#include "reporte_test.moc"
