// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ayuda_ventana.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

namespace {

// One notch of the wheel, turned down, over the middle of `w`. One from the mouse is spontaneous:
// Qt then gives the focus by the wheel and passes the wheel to the parents when `w` leaves it.
// sendEvent would clear that flag, so such a wheel is delivered by notify, as Qt delivers the
// window system's. A synthesized wheel goes through sendEvent and reaches `w` alone.
void rueda_abajo(QWidget* w, bool del_raton)
{
    // The event takes its position twice, local and global, so both are derived from one centre
    // point.
    const QPointF centro = QRectF(w->rect()).center();
    QWheelEvent rueda(centro, w->mapToGlobal(centro), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    if (del_raton) {
        QSpontaneKeyEvent::setSpontaneous(&rueda);
        QApplication::instance()->notify(w, &rueda);
    } else {
        QApplication::sendEvent(w, &rueda);
    }
}

} // namespace

// Exercises the window's option controls (the check boxes, the two lists and the replace panel) by
// clicks, keys and wheel turns, then reads back widgets and flags. Each test builds its own
// TesmivarApp, so what one test selects or types can't reach the next.
class PruebaOpciones : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before each test and each data row, so the appearance is applied before
    // that test builds its window.
    void init() { aplicar_apariencia(); }

    void LosControlesEmpiezanEnSuEstadoInicial()
    {
        TesmivarApp ventana;
        // The box and the flag kept beside it are checked together, since a box drawn unchecked
        // says nothing about the flag.
        QVERIFY(!ventana.chk_reemplazar->isChecked() && !ventana.chk_reemplazar_var);
        QVERIFY(!ventana.chk_case->isChecked() && !ventana.chk_case_var);
        QCOMPARE(ventana.cmb_extension->currentText(), QStringLiteral("*.*"));
        QCOMPARE(ventana.cmb_ambito->currentText(), QStringLiteral("Buscar solo en directorio actual"));
        // Collected into one list so that a single comparison covers both the entries and their
        // order. The order matters: pasada_test.cpp selects extensions by index, such as 2 for
        // *.html and 5 for *.css.
        QStringList extensiones;
        for (int i = 0; i < ventana.cmb_extension->count(); ++i)
            extensiones << ventana.cmb_extension->itemText(i);
        QCOMPARE(extensiones, (QStringList{"*.*", "*.txt", "*.html", "*.htm", "*.php", "*.css", "*.js"}));
        QCOMPARE(ventana.cmb_ambito->itemText(1), QStringLiteral("Buscar en directorio actual y subdirectorios"));
        QVERIFY(!ventana.cmb_extension->isEditable() && !ventana.cmb_ambito->isEditable());
        QCOMPARE(ventana.cmb_ambito->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(ventana.txt_archivo_esp->placeholderText(), QStringLiteral("ej: mi_archivo.html"));
    }

    void ElPanelDeReemplazoApareceBajoLaBusquedaYGuardaSuTexto()
    {
        TesmivarApp ventana;
        ventana.resize(1000, 900);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // The first round finds the field empty and leaves "adiós" in it; the second finds that
        // text again, which shows that hiding the panel doesn't clear it.
        for (int vuelta = 0; vuelta < 2; ++vuelta) {
            QTest::mouseClick(ventana.chk_reemplazar, Qt::LeftButton);
            QVERIFY(ventana.chk_reemplazar_var);
            // The flag changes within the click, but showing and laying out the panel may need
            // further events, hence the retries.
            QTRY_VERIFY(ventana.frame_reemplazo_input->isVisible());
            // geometry() is relative to the parent, so these comparisons mean something as long as
            // the panel, the search field and the row of boxes share one parent.
            QTRY_VERIFY(ventana.frame_reemplazo_input->geometry().top() > ventana.txt_buscar->geometry().bottom());
            QVERIFY(ventana.frame_reemplazo_input->geometry().bottom() < ventana.frame_checks->geometry().top());
            QCOMPARE(ventana.lbl_reemplazar->text(), QStringLiteral("Texto de reemplazo:"));
            QCOMPARE(ventana.txt_reemplazar->text(), vuelta == 0 ? QString() : QStringLiteral("adiós"));
            ventana.txt_reemplazar->setText(QStringLiteral("adiós"));
            QTest::mouseClick(ventana.chk_reemplazar, Qt::LeftButton);
            QVERIFY(!ventana.chk_reemplazar_var);
            QVERIFY(!ventana.frame_reemplazo_input->isVisible());
            QCOMPARE(ventana.txt_reemplazar->text(), QStringLiteral("adiós"));
        }
    }

    void LasDosMitadesDelFiltroTienenSiempreElMismoAncho()
    {
        TesmivarApp ventana;
        ventana.show();
        auto* izq = ventana.lbl_opcion_a->parentWidget();
        auto* der = ventana.lbl_opcion_b->parentWidget();
        for (const int ancho : {800, 937, 1200, 1920}) {
            ventana.resize(ancho, 700);
            // The window system may apply a resize later; measuring before the new width arrives
            // would test the old layout.
            QTRY_COMPARE(ventana.width(), ancho);
            // An odd number of pixels can't be halved evenly, so one half may be a pixel wider
            // than the other.
            QTRY_VERIFY(std::abs(izq->width() - der->width()) <= 1);
            // Two halves squeezed to almost nothing would also be equal, so a least width is
            // required too.
            QVERIFY(izq->width() > 200);
        }
    }

    void UnaListaSeDespliegaConUnClicEnSuTexto()
    {
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // Twenty pixels from the left edge lands on the text rather than on the arrow, so the
        // click has to work there as well.
        QTest::mouseClick(ventana.cmb_ambito, Qt::LeftButton, {}, QPoint(20, ventana.cmb_ambito->height() / 2));
        QTRY_VERIFY(ventana.cmb_ambito->view()->isVisible());
        ventana.cmb_ambito->hidePopup();
        QTRY_VERIFY(!ventana.cmb_ambito->view()->isVisible());
        desplegar_lista(ventana.cmb_extension);
        QTRY_VERIFY(ventana.cmb_extension->view()->isVisible());
        ventana.cmb_extension->hidePopup();
        // Nothing is checked after the null call: the test passes if it returns.
        desplegar_lista(nullptr);
    }

    void UnValorSeEligeConUnClicEnLaLista()
    {
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QTest::mouseClick(ventana.cmb_ambito, Qt::LeftButton, {}, QPoint(20, ventana.cmb_ambito->height() / 2));
        QAbstractItemView* vista = ventana.cmb_ambito->view();
        QTRY_VERIFY(vista->isVisible());
        // The list ignores a click that comes within the double-click interval of its opening.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        // visualRect answers in the viewport's coordinates, which is why the click below goes to
        // the viewport and not to the view. Row 1 isn't the current one at the start, so ending on
        // it proves that the click chose it.
        const QRect fila = vista->visualRect(vista->model()->index(1, 0));
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, fila.center());
        QTRY_COMPARE(ventana.cmb_ambito->currentIndex(), 1);
        QTRY_VERIFY(!vista->isVisible());
    }

    void LaRuedaSobreUnaListaCerradaMueveLaPaginaYNoElValor_data()
    {
        QTest::addColumn<QString>("lista");
        QTest::addColumn<bool>("del_raton");
        // Two lists by two kinds of wheel give four rows. The lists go by object name because this
        // function runs before the test has a window to take pointers from.
        for (const char* lista : {"cmb_ambito", "cmb_extension"}) {
            QTest::addRow("%s, rueda del ratón", lista) << QString::fromLatin1(lista) << true;
            QTest::addRow("%s, rueda sintetizada", lista) << QString::fromLatin1(lista) << false;
        }
    }

    void LaRuedaSobreUnaListaCerradaMueveLaPaginaYNoElValor()
    {
        QFETCH(QString, lista);
        QFETCH(bool, del_raton);
        TesmivarApp ventana;
        ventana.resize(800, 600);
        ventana.show();
        // Active, not merely exposed: in an inactive window no widget has the focus, and the last
        // check would pass whatever the wheel did.
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        // A report makes the page taller than the window.
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", {1}}}});
        QScrollBar* barra = ventana.scroll_frame->verticalScrollBar();
        // Without room to scroll the wheel could not move the page, so a page that is too short
        // fails here with its real cause.
        QVERIFY(barra->maximum() > 0);
        barra->setValue(0);
        auto* combo = ventana.findChild<QComboBox*>(lista);
        QVERIFY(combo->isVisible());

        rueda_abajo(combo, del_raton);
        // The list starts at index 0, and a notch down on a list that took the wheel would move it
        // to 1.
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(barra->value() > 0);
        // Nor does it take the focus, so the arrow keys of the page do not turn to the list.
        QVERIFY(!combo->hasFocus());
    }

    void ConElFocoLaFlechaAbajoEligeElValorSiguiente()
    {
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        for (QComboBox* combo : {ventana.cmb_ambito, ventana.cmb_extension}) {
            combo->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(combo->hasFocus());
            // The key goes to whichever widget holds the focus, as one from the keyboard would, so
            // the test also covers where the focus ended up.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QCOMPARE(combo->currentIndex(), 1);
            // The value changes in place, without the list dropping down.
            QVERIFY(!combo->view()->isVisible());
        }
    }
};

// The Q_OBJECT class is declared in a .cpp, so moc's output for it is included below, after the
// class is complete.
QTEST_MAIN(PruebaOpciones)
#include "opciones_test.moc"
