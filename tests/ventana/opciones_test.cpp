#include "ayuda_ventana.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>

class PruebaOpciones : public QObject {
    Q_OBJECT

private slots:
    void init() { aplicar_apariencia(); }

    void losControlesEmpiezanEnSuEstadoInicial()
    {
        TesmivarApp ventana;
        QVERIFY(!ventana.chk_reemplazar->isChecked() && !ventana.chk_reemplazar_var);
        QVERIFY(!ventana.chk_case->isChecked() && !ventana.chk_case_var);
        QCOMPARE(ventana.cmb_extension->currentText(), QStringLiteral("*.*"));
        QCOMPARE(ventana.cmb_ambito->currentText(), QStringLiteral("Buscar solo en directorio actual"));
        QStringList extensiones;
        for (int i = 0; i < ventana.cmb_extension->count(); ++i)
            extensiones << ventana.cmb_extension->itemText(i);
        QCOMPARE(extensiones, (QStringList{"*.*", "*.txt", "*.html", "*.htm", "*.php", "*.css", "*.js"}));
        QCOMPARE(ventana.cmb_ambito->itemText(1), QStringLiteral("Buscar en directorio actual y subdirectorios"));
        QVERIFY(!ventana.cmb_extension->isEditable() && !ventana.cmb_ambito->isEditable());
        QCOMPARE(ventana.cmb_ambito->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(ventana.txt_archivo_esp->placeholderText(), QStringLiteral("ej: mi_archivo.html"));
    }

    void elPanelDeReemplazoApareceBajoLaBusquedaYGuardaSuTexto()
    {
        TesmivarApp ventana;
        ventana.resize(1000, 900);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        for (int vuelta = 0; vuelta < 2; ++vuelta) {
            QTest::mouseClick(ventana.chk_reemplazar, Qt::LeftButton);
            QVERIFY(ventana.chk_reemplazar_var);
            QTRY_VERIFY(ventana.frame_reemplazo_input->isVisible());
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

    void lasDosMitadesDelFiltroTienenSiempreElMismoAncho()
    {
        TesmivarApp ventana;
        ventana.show();
        auto* izq = ventana.lbl_opcion_a->parentWidget();
        auto* der = ventana.lbl_opcion_b->parentWidget();
        for (const int ancho : {800, 937, 1200, 1920}) {
            ventana.resize(ancho, 700);
            QTRY_COMPARE(ventana.width(), ancho);
            QTRY_VERIFY(std::abs(izq->width() - der->width()) <= 1);
            QVERIFY(izq->width() > 200);
        }
    }

    void listaDesplegablePorUnClicEnSuTexto()
    {
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QTest::mouseClick(ventana.cmb_ambito, Qt::LeftButton, {}, QPoint(20, ventana.cmb_ambito->height() / 2));
        QTRY_VERIFY(ventana.cmb_ambito->view()->isVisible());
        ventana.cmb_ambito->hidePopup();
        QTRY_VERIFY(!ventana.cmb_ambito->view()->isVisible());
        ventana.forzar_despliegue_combobox(nullptr, ventana.cmb_extension);
        QTRY_VERIFY(ventana.cmb_extension->view()->isVisible());
        ventana.cmb_extension->hidePopup();
        ventana.forzar_despliegue_combobox(nullptr, nullptr);
    }

    void unValorSeEligeConUnClicEnLaLista()
    {
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        QTest::mouseClick(ventana.cmb_ambito, Qt::LeftButton, {}, QPoint(20, ventana.cmb_ambito->height() / 2));
        QAbstractItemView* vista = ventana.cmb_ambito->view();
        QTRY_VERIFY(vista->isVisible());
        // The list ignores a click that comes within the double-click interval of its opening.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        const QRect fila = vista->visualRect(vista->model()->index(1, 0));
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, fila.center());
        QTRY_COMPARE(ventana.cmb_ambito->currentIndex(), 1);
        QTRY_VERIFY(!vista->isVisible());
    }
};

QTEST_MAIN(PruebaOpciones)
#include "opciones_test.moc"
