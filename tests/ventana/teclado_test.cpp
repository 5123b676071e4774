// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// The form driven by keyboard alone, as a person who does not use a mouse or hears a screen
// reader drives it: every control a Tab stop in the order it stands, nothing invisible in
// between, Enter and Space on BUSCAR, Enter on the credits line, a name for every control, and
// Qt's own texts in Spanish.

#include "ayuda_ventana.h"
#include "estilo.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QScrollBar>
#include <QScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>


class PruebaTeclado : public QObject {
    Q_OBJECT

private slots:
    void TabRecorreLosControlesEnOrdenSinParadasInvisibles()
    {
        DirectorioTemporal dir;
        dir.crear("a.txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        QTest::mouseClick(ventana.chk_reemplazar, Qt::LeftButton);
        // Twice: before a report, and once one is shown, which stands between BUSCAR and the
        // credits line.
        for (int vuelta = 0; vuelta < 2; ++vuelta) {
            std::vector<QWidget*> orden = {ventana.txt_buscar, ventana.txt_reemplazar, ventana.chk_reemplazar,
                                           ventana.chk_case, ventana.txt_archivo_esp, ventana.cmb_extension,
                                           ventana.cmb_ambito, ventana.btn_buscar, ventana.lbl_firma};
            if (vuelta == 1)
                orden.insert(orden.end() - 1, reporte(ventana));
            ventana.txt_buscar->setFocus();
            // The window's own focus: the field has it as soon as the window is active again.
        QCOMPARE(ventana.focusWidget(), ventana.txt_buscar);
            for (std::size_t k = 1; k <= orden.size(); ++k) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* esperado = orden[k % orden.size()];
                QVERIFY2(QApplication::focusWidget() == esperado,
                         qPrintable(QStringLiteral("vuelta %1, paso %2: %3 en vez de %4")
                                        .arg(vuelta)
                                        .arg(k)
                                        .arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                         : QStringLiteral("nada"),
                                             esperado->objectName())));
            }
            ventana.txt_buscar->setText(QStringLiteral("hola"));
            pulsar_buscar(ventana);
        }
    }

    void EnterYEspacioPulsanBuscarYEnterEnElCampoNo()
    {
        DirectorioTemporal dir;
        dir.crear("a.txt", "hola\n");
        EnDirectorio en(dir.ruta());
        for (const Qt::Key tecla : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            TesmivarApp ventana;
            ventana.show();
            QVERIFY(QTest::qWaitForWindowActive(&ventana));
            ventana.txt_buscar->setText(QStringLiteral("hola"));
            QTest::keyClick(ventana.txt_buscar, Qt::Key_Return);
            esperar_pasada(ventana);
            QVERIFY(reporte(ventana) == nullptr);
            ventana.btn_buscar->setFocus();
            QTest::keyClick(ventana.btn_buscar, tecla);
            esperar_pasada(ventana);
            QVERIFY2(reporte(ventana) != nullptr, qPrintable(QString::number(tecla)));
        }
    }

    // The form is off while a pass runs, and Qt hands the focus on meanwhile; it comes back to
    // BUSCAR, however BUSCAR was pressed, so that the next Tab goes on from there to the report.
    void ElFocoVuelveABuscarTrasLaPasada_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addRow("clic") << 0;
        QTest::addRow("espacio") << int(Qt::Key_Space);
        QTest::addRow("enter") << int(Qt::Key_Return);
    }

    void ElFocoVuelveABuscarTrasLaPasada()
    {
        QFETCH(int, tecla);
        DirectorioTemporal dir;
        dir.crear("a.txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        for (int vuelta = 0; vuelta < 2; ++vuelta) {
            if (tecla == 0) {
                QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton);
            } else {
                ventana.btn_buscar->setFocus();
                QTest::keyClick(ventana.btn_buscar, static_cast<Qt::Key>(tecla));
            }
            esperar_pasada(ventana);
            QVERIFY(reporte(ventana) != nullptr);
            QCOMPARE(QApplication::focusWidget(), ventana.btn_buscar);
        }
        QTest::keyClick(ventana.btn_buscar, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), reporte(ventana));
    }

    // The focus mark stands out from what is under it without focus: the button's blue, the
    // card's white; three to one is the least contrast a mark of a control may have.
    void LaMarcaDelFocoSeVe_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addRow("BUSCAR") << QStringLiteral("btn_buscar");
        QTest::addRow("casilla") << QStringLiteral("chk_case");
        QTest::addRow("reporte") << QStringLiteral("txt_reporte");
        QTest::addRow("firma") << QStringLiteral("lbl_firma");
    }

    void LaMarcaDelFocoSeVe()
    {
        QFETCH(QString, control);
        TesmivarApp ventana;
        ventana.resize(900, 1100);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", {1}}}});
        auto* w = ventana.findChild<QWidget*>(control);
        ventana.scroll_frame->ensureWidgetVisible(w);
        ventana.txt_buscar->setFocus();
        QTest::qWait(20);
        const QPoint borde = w->mapTo(&ventana, QPoint(0, w->height() / 2));
        const QColor sin_foco = ventana.grab().toImage().pixelColor(borde);
        w->setFocus();
        QTest::qWait(20);
        const QColor con_foco = ventana.grab().toImage().pixelColor(borde);
        QVERIFY2(contraste(sin_foco, con_foco) >= 3,
                 qPrintable(QStringLiteral("%1 sobre %2").arg(con_foco.name(), sin_foco.name())));
    }

    // The report's scroll bar: a handle that stands out from its track, and a track that is no
    // second handle, a shade off the box.
    void ElAsaDeLaBarraSeVeSobreSuPista()
    {
        TesmivarApp ventana;
        ventana.resize(900, 1100);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        std::vector<Resultado> muchas;
        for (int i = 0; i < 60; ++i)
            muchas.push_back({"archivo" + std::to_string(i) + ".txt", {1}});
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = muchas});
        QScrollBar* barra = reporte(ventana)->verticalScrollBar();
        QTRY_VERIFY(barra->isVisible() && barra->maximum() > 0);
        const QImage imagen = barra->grab().toImage();
        const int x = imagen.width() / 2;
        const QColor asa = imagen.pixelColor(x, imagen.height() / 20 + 4);
        const QColor pista = imagen.pixelColor(x, imagen.height() - 4);
        const QColor caja = QColor(QString::fromLatin1(estilo::fondo_reporte));
        QVERIFY2(contraste(asa, pista) >= 3, qPrintable(QStringLiteral("%1 sobre %2").arg(asa.name(), pista.name())));
        QVERIFY2(contraste(pista, caja) < 1.5, qPrintable(pista.name()));
    }

    // An open list shows its value in the selection's blue, before the pointer comes over it.
    void UnaListaAbiertaMarcaSuValorConElAzulDeLaSeleccion()
    {
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        ventana.cmb_extension->setCurrentIndex(2);
        ventana.cmb_extension->showPopup();
        QAbstractItemView* vista = ventana.cmb_extension->view();
        QTRY_VERIFY(vista->isVisible());
        QTest::qWait(50);
        const QRect fila = vista->visualRect(vista->model()->index(2, 0));
        const QRect otra_fila = vista->visualRect(vista->model()->index(4, 0));
        const QImage imagen = vista->viewport()->grab().toImage();
        const QColor valor = imagen.pixelColor(fila.center().x(), fila.center().y());
        const QColor otro = imagen.pixelColor(otra_fila.center().x(), otra_fila.center().y());
        QCOMPARE(otro, QColor(QString::fromLatin1(estilo::fondo_entrada)));
        // The theme's blue, as Fusion shades it.
        QVERIFY2(contraste(valor, otro) >= 3 && valor.blue() > valor.red() + 100, qPrintable(valor.name()));
        ventana.cmb_extension->hidePopup();
    }

    // The warning for an empty text leaves the keyboard in the field that lacks it.
    void TrasElAvisoDeTextoVacioElFocoEstaEnElCampo()
    {
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        ventana.btn_buscar->setFocus();
        const auto [titulo, texto] = mensaje_modal([&] { QTest::keyClick(ventana.btn_buscar, Qt::Key_Space); });
        QCOMPARE(titulo, QStringLiteral("Atención"));
        // The window's own focus: the field has it as soon as the window is active again.
        QCOMPARE(ventana.focusWidget(), ventana.txt_buscar);
    }

    void CadaControlTieneElNombreDeSuEtiqueta()
    {
        TesmivarApp ventana;
        ventana.show();
        const std::vector<std::pair<QWidget*, QString>> nombres = {
            {ventana.txt_buscar, QStringLiteral("Texto a buscar")},
            {ventana.txt_reemplazar, QStringLiteral("Texto de reemplazo")},
            {ventana.chk_reemplazar, QStringLiteral("REEMPLAZAR TEXTOS")},
            {ventana.chk_case, QStringLiteral("CASE SENSITIVE")},
            {ventana.txt_archivo_esp, QStringLiteral("Opción A: Buscar en un archivo específico")},
            {ventana.cmb_extension, QStringLiteral("Opción B: Buscar por tipo de extensión")},
            {ventana.cmb_ambito, QStringLiteral("Ámbito de la búsqueda (Directorios)")},
            {ventana.btn_buscar, QStringLiteral("BUSCAR")},
            {ventana.lbl_firma, QStringLiteral("Hecho con cariño por el equipo de Tesmivar")},
        };
        for (const auto& [control, nombre] : nombres) {
            QAccessibleInterface* accesible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accesible != nullptr);
            QCOMPARE(accesible->text(QAccessible::Name), nombre);
            // A list's value is its value, and its label is also its "labelled by".
            if (auto* lista = qobject_cast<QComboBox*>(control)) {
                QCOMPARE(accesible->role(), QAccessible::ComboBox);
                QCOMPARE(accesible->text(QAccessible::Value), lista->currentText());
                bool etiquetado = false;
                for (const auto& [etiqueta, relacion] : accesible->relations(QAccessible::Label))
                    etiquetado = etiquetado || etiqueta->text(QAccessible::Name) == nombre + QLatin1Char(':');
                QVERIFY2(etiquetado, qPrintable(nombre));
            }
        }
        QCOMPARE(ventana.lbl_buscar->buddy(), ventana.txt_buscar);
        QCOMPARE(ventana.lbl_ambito->buddy(), ventana.cmb_ambito);
    }

    void LosTextosDeQtEstanEnEspanol()
    {
        TesmivarApp ventana;
        ventana.show();
        QString boton;
        QTimer::singleShot(0, [&] {
            if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boton = caja->button(QMessageBox::Ok)->text();
                caja->accept();
            }
        });
        pulsar_buscar(ventana);
        QCOMPARE(boton.remove(QLatin1Char('&')), QStringLiteral("Aceptar"));
    }
};

int main(int argc, char** argv)
{
    QApplication aplicacion(argc, argv);
    aplicar_apariencia();
    PruebaTeclado prueba;
    return QTest::qExec(&prueba, argc, argv);
}

#include "teclado_test.moc"
