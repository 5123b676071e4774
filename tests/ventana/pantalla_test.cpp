// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ayuda_ventana.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QUrl>

// Checks the main window as the user meets it: its size on the screen, the order and measures of
// its rows, the warning for an empty search, the page opened from the signature and the window
// icon. Tests that depend on files enter a temporary folder before they build the window. The
// signature test routes opened addresses to recibir_direccion, which appends them to the list that
// the test then reads. Changes that outlive a window, such as environment variables, the
// application font and URL handlers, are made before the window is built and undone afterwards.
class PruebaPantalla : public QObject {
    Q_OBJECT

public slots:
    // QDesktopServices calls this by its name, so the name and the QUrl parameter must match the
    // registration in the signature test. It stands outside the private slots because Qt Test
    // would take it for a test there.
    void recibir_direccion(const QUrl& url) { abiertas << url; }

private:
    // The addresses in the order they were opened. Qt Test uses one object for all the tests, so
    // the list must be cleared before it is counted.
    QList<QUrl> abiertas;

private slots:
    void init() { aplicar_apariencia(); }

    void LaVentanaSeAbreMaximizadaConSuTitulo()
    {
        DirectorioTemporal dir;
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        QCOMPARE(ventana.windowTitle(), QStringLiteral("Tesmivar"));
        // Building the window doesn't maximize it; showing it does, and the window system may take
        // a moment, hence the retry below.
        QVERIFY(!ventana.isMaximized());
        ventana.show();
        QTRY_VERIFY(ventana.isMaximized());
    }

    // Where the screen's free area is smaller than 800 by 600, the least size follows it, so that
    // the window still fits; elsewhere it stays.
    void ElTamanoMinimoCabeEnLaPantalla_data()
    {
        QTest::addColumn<QSize>("disponible");
        QTest::addColumn<QSize>("minimo");
        // Each axis is limited by itself: of 960 by 510, the width keeps 800 and the height drops
        // to 510. The doubled percent sign is needed because addRow takes a printf format.
        QTest::addRow("1080 al 200 %%") << QSize(960, 510) << QSize(800, 510);
        QTest::addRow("1080 al 150 %%") << QSize(1280, 690) << QSize(800, 600);
        QTest::addRow("4K al 200 %%") << QSize(1920, 1050) << QSize(800, 600);
        QTest::addRow("768 al 200 %%") << QSize(683, 354) << QSize(683, 354);
        // With no free area, or a negative one once the frame is deducted, each side stops at 1,
        // so the result is still a valid size.
        QTest::addRow("sin sitio") << QSize(0, -20) << QSize(1, 1);
    }

    void ElTamanoMinimoCabeEnLaPantalla()
    {
        QFETCH(QSize, disponible);
        QFETCH(QSize, minimo);
        // The function is checked by itself first, with sizes that the test machine's screen need
        // not have.
        QCOMPARE(tamano_minimo(disponible), minimo);
        // The window's own, on the screen it opens on.
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // The decoration counts against the free area but not in minimumSize(), so it is
        // subtracted first. Its size is known once the window is on the screen, which is why the
        // wait comes before.
        const QSize marco = ventana.frameGeometry().size() - ventana.size();
        QCOMPARE(ventana.minimumSize(), tamano_minimo(ventana.screen()->availableGeometry().size() - marco));
    }

    // A large system font: the entries and lists, which take it, grow to fit it; at the usual
    // size they are the form's 35 pixels.
    void LasEntradasCrecenConLaFuenteDelSistema_data()
    {
        QTest::addColumn<int>("pixeles");
        // Zero leaves the system font alone; another value is a pixel size to set.
        QTest::addRow("habitual") << 0;
        QTest::addRow("grande") << 40;
    }

    void LasEntradasCrecenConLaFuenteDelSistema()
    {
        QFETCH(int, pixeles);
        const QFont antes = QApplication::font();
        // The font belongs to the whole application, and a failed check returns from the function
        // at once. The guard restores it on that path too, and being declared before the window it
        // runs after the window is gone.
        const auto restaurar = qScopeGuard([&] { QApplication::setFont(antes); });
        if (pixeles > 0) {
            QFont grande = antes;
            grande.setPixelSize(pixeles);
            QApplication::setFont(grande);
        }
        TesmivarApp ventana;
        ventana.resize(1000, 900);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // The element type is spelled out because the pointers are of different classes, from
        // which a bare braced list could not deduce one.
        for (QWidget* w : std::initializer_list<QWidget*>{ventana.txt_buscar, ventana.txt_archivo_esp, ventana.cmb_extension,
                                                          ventana.cmb_ambito}) {
            const QFontMetrics medida(w->font());
            // At the usual size the height is exact. With the large font it must exceed 35 and
            // also hold a full line of that font plus two pixels; on failure the message names the
            // widget and its height.
            if (pixeles == 0)
                QCOMPARE(w->height(), 35);
            else
                QVERIFY2(w->height() > 35 && w->height() >= medida.height() + 2,
                         qPrintable(QStringLiteral("%1: %2").arg(w->objectName()).arg(w->height())));
        }
        // The fixed Arial sizes stay as they are.
        QCOMPARE(ventana.btn_buscar->height(), 45);
        QCOMPARE(ventana.lbl_buscar->font().pixelSize(), 13);
    }

    void LaTarjetaApilaSusFilasEnOrdenYTerminaEnLaFirma()
    {
        DirectorioTemporal dir;
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.resize(1000, 900);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // From top to bottom as the card should show them; the loop compares each row with the one
        // before it, so a new row belongs here at its place.
        const QList<QWidget*> orden = {ventana.lbl_titulo, ventana.lbl_buscar,   ventana.txt_buscar,
                                       ventana.frame_checks, ventana.frame_filtro, ventana.lbl_ambito,
                                       ventana.cmb_ambito, ventana.btn_buscar,   ventana.lbl_firma};
        // Starts at 1 because row i is compared with row i - 1. The lower row of the failing pair
        // is the one named in the message.
        for (int i = 1; i < orden.size(); ++i)
            QVERIFY2(orden[i - 1]->geometry().bottom() < orden[i]->geometry().top(),
                     qPrintable(orden[i]->objectName()));
        for (QWidget* w : orden)
            QVERIFY(w->isVisible());
        // Before a search, the replace panel and the results frame are hidden and no report
        // exists.
        QVERIFY(!ventana.frame_reemplazo_input->isVisible());
        QVERIFY(!ventana.frame_resultados_div->isVisible());
        QVERIFY(reporte(ventana) == nullptr);
        QCOMPARE(ventana.lbl_titulo->text(), QStringLiteral("Tesmivar"));
        QCOMPARE(ventana.txt_buscar->placeholderText(), QStringLiteral("Palabra o frase exacta..."));
        QCOMPARE(ventana.btn_buscar->text(), QStringLiteral("BUSCAR"));
        // The rows keep 25 pixels from the card's edge on each side, which is why the button below
        // is 50 narrower than the card's contents.
        QCOMPARE(ventana.lbl_titulo->x() - ventana.main_frame->contentsRect().left(), 25);
        QCOMPARE(ventana.txt_buscar->height(), 35);
        QCOMPARE(ventana.btn_buscar->height(), 45);
        QCOMPARE(ventana.btn_buscar->width(), ventana.main_frame->contentsRect().width() - 50);
        // Integer centres round, so a centred label may be a pixel off.
        QVERIFY(std::abs(ventana.lbl_firma->geometry().center().x() - ventana.main_frame->contentsRect().center().x()) <= 1);
        QVERIFY(ventana.main_frame->isAncestorOf(ventana.btn_buscar));
        QVERIFY(ventana.scroll_frame->isAncestorOf(ventana.main_frame));
        QCOMPARE(ventana.lbl_titulo->font().pixelSize(), 22);
        QVERIFY(ventana.lbl_titulo->font().bold());
        QVERIFY(ventana.lbl_firma->font().underline());
    }

    void UnTextoVacioAvisaYNoBusca()
    {
        DirectorioTemporal dir;
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        // A modal box holds up the code that opens it, so the press is passed in as a function and
        // the helper hands back the box's title and text.
        const auto [titulo, texto] = mensaje_modal([&] { pulsar_buscar(ventana); });
        QCOMPARE(titulo, QStringLiteral("Atención"));
        QCOMPARE(texto, QStringLiteral("Por favor ingresa un texto a buscar."));
        QVERIFY(reporte(ventana) == nullptr);
    }

    void EnterEnElCampoNoBusca()
    {
        DirectorioTemporal dir;
        // The file matches, so a search started by Enter would leave a report to be seen.
        dir.crear("a.txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        // Return and the keypad's Enter are different keys in Qt, so each is tried.
        QTest::keyClick(ventana.txt_buscar, Qt::Key_Return);
        QTest::keyClick(ventana.txt_buscar, Qt::Key_Enter);
        QVERIFY(reporte(ventana) == nullptr);
        // The same text and folder do give a report through the button, so its absence above was
        // due to the keys.
        pulsar_buscar(ventana);
        QVERIFY(reporte(ventana) != nullptr);
    }

    // Long: the folders and handlers it sets aside for itself, then one press after another and the
    // page they open, read as a browser shows it.
    void LaFirmaAbreLaPaginaQueTraeElPrograma()
    {
        DirectorioTemporal dir;
        EnDirectorio en(dir.ruta());
        // Temporary files and cache each get a folder of their own, so that a stray file shows
        // which of the two it was written to.
        DirectorioTemporal temporales;
        DirectorioTemporal cache;
        const QByteArray tmpdir_antes = qgetenv("TMPDIR");
        const QByteArray cache_antes = qgetenv("XDG_CACHE_HOME");
        // Both variables are set before the window is built, so that files written by its
        // constructor would be noticed too.
        qputenv("TMPDIR", QByteArray::fromStdString(temporales.ruta().string()));
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cache.ruta().string()));
        // Any address at all is caught, so that nothing reaches a real browser.
        for (const char* esquema : {"file", "https", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(esquema), this, "recibir_direccion");
        // Undoes the handlers and variables even when a failed check leaves the function early;
        // otherwise later tests would run with folders that are gone.
        const auto restaurar = qScopeGuard([&] {
            for (const char* esquema : {"file", "https", "http"})
                QDesktopServices::unsetUrlHandler(QString::fromLatin1(esquema));
            for (const auto& [nombre, antes] : {std::pair{"TMPDIR", tmpdir_antes}, std::pair{"XDG_CACHE_HOME", cache_antes}}) {
                // An empty saved value is taken to mean that the variable was not set, so it is
                // removed rather than set to nothing.
                if (antes.isEmpty())
                    qunsetenv(nombre);
                else
                    qputenv(nombre, antes);
            }
        });
        abiertas.clear();

        TesmivarApp ventana;
        ventana.show();
        QCOMPARE(ventana.lbl_firma->text(), QStringLiteral("Hecho con cariño por el equipo de Tesmivar"));
        QCOMPARE(ventana.lbl_firma->cursor().shape(), Qt::PointingHandCursor);
        // A press of the right button must open nothing; the left one is the link's.
        QTest::mouseClick(ventana.lbl_firma, Qt::RightButton);
        QVERIFY(abiertas.isEmpty());
        // Counts the entries of the program's cache folder. The folder need not exist before the
        // first press, and a missing one counts as zero.
        const auto paginas = [&] {
            return std::filesystem::exists(cache.ruta() / "tesmivar") ? cache.nombres("tesmivar").size() : std::size_t{0};
        };
        // Building and showing the window writes no page; that waits for a press.
        QCOMPARE(paginas(), 0u);
        QTest::mouseClick(ventana.lbl_firma, Qt::LeftButton);
        QTest::mouseClick(ventana.lbl_firma, Qt::LeftButton);

        // One page, the same at each press, in the user's cache folder; nothing in the temporary
        // folder, neither from the start (the icon) nor from the presses.
        QCOMPARE(abiertas.size(), 2);
        QCOMPARE(abiertas[0], abiertas[1]);
        QCOMPARE(paginas(), 1u);
        QVERIFY(temporales.nombres().empty());
        const QUrl abierta = abiertas.front();
        QVERIFY(abierta.isLocalFile());
        const QFileInfo archivo(abierta.toLocalFile());
        // absolutePath() leaves the file name out, so this compares the folder alone.
        QCOMPARE(archivo.absolutePath(), QString::fromStdString((cache.ruta() / "tesmivar").string()));
        QCOMPARE(archivo.suffix(), QStringLiteral("html"));
        QFile pagina(archivo.absoluteFilePath());
        QVERIFY(pagina.open(QIODevice::ReadOnly));
        // Compared with its white space folded, as a browser shows it.
        const QString html = QString::fromUtf8(pagina.readAll()).simplified();
        // One phrase for each statement the page has to keep making; a change to the page's
        // wording has to be repeated here. The second takes its number from version_tesmivar, so a
        // new version needs no edit.
        const QStringList frases = {
            QStringLiteral("<html lang=\"es\">"),
            QStringLiteral("Versión ") + QString::fromLatin1(version_tesmivar),
            QStringLiteral("busca un texto literal en los archivos de la carpeta en la que se inicia"),
            QStringLiteral("números de las líneas"),
            QStringLiteral("cada byte que no forma parte de UTF-8 válido es su carácter de Windows-1252"),
            QStringLiteral("solo cambian los bytes de cada aparición"),
            QStringLiteral("Un archivo binario (con un byte NUL y sin marca de UTF-16) se lista, pero no se reescribe"),
            QStringLiteral("deja el archivo anterior tal como estaba"),
            QStringLiteral("se conservan el modo, el propietario y el grupo"),
            QStringLiteral("Los archivos de solo lectura no se tocan."),
            QStringLiteral("Los archivos <code>.exe</code> nunca se leen."),
            QStringLiteral("— no se reemplazó: disco lleno"),
            QStringLiteral("cualquier versión posterior (GPL-3.0-or-later)"),
            QStringLiteral("<h2>Componentes de terceros</h2>"),
            QStringLiteral("versión 3 (LGPL-3.0-only)"),
        };
        for (const QString& frase : frases)
            QVERIFY2(html.contains(frase), qPrintable(frase));
        // The placeholder must be gone everywhere, which the version phrase above would not prove
        // by itself.
        QVERIFY(!html.contains(QStringLiteral("@VERSION@")));
    }

    void ElIconoSaleDelArchivoOSeGeneraOQuedaElDeQt_data()
    {
        // "rojo" asks for a real red icon, other bytes are written to mi_icono.ico as they are,
        // and an empty value means no file.
        QTest::addColumn<QByteArray>("archivo");
        QTest::addColumn<QColor>("esperado");
        QTest::addColumn<int>("temporales_nuevos");
        QTest::addRow("mi_icono.ico valido") << QByteArray("rojo") << QColor(Qt::red) << 0;
        // An invalid QColor stands for a window with no icon of its own.
        QTest::addRow("mi_icono.ico roto") << QByteArray("esto no es un icono") << QColor() << 0;
        QTest::addRow("sin icono") << QByteArray() << QColor(QStringLiteral("#0078FB")) << 0;
    }

    void ElIconoSaleDelArchivoOSeGeneraOQuedaElDeQt()
    {
        QFETCH(QByteArray, archivo);
        QFETCH(QColor, esperado);
        QFETCH(int, temporales_nuevos);
        DirectorioTemporal dir;
        DirectorioTemporal temporales;
        const QByteArray tmpdir_antes = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(temporales.ruta().string()));
        if (archivo == "rojo") {
            QImage rojo(16, 16, QImage::Format_ARGB32);
            rojo.fill(Qt::red);
            // The writer's result is checked so that a missing ico format fails here and not later
            // as a wrong colour.
            QVERIFY(QImageWriter(QString::fromStdString((dir / "mi_icono.ico").string()), "ico").write(rojo));
        } else if (!archivo.isEmpty()) {
            dir.crear("mi_icono.ico", archivo.toStdString());
        }
        // The window looks for mi_icono.ico in the working folder while it is built, so the file
        // must be written and the folder entered first.
        EnDirectorio en(dir.ruta());
        {
            // The inner block destroys the window at its end, so that the temporary folder can be
            // counted both during its life and after it.
            TesmivarApp ventana;
            const QIcon icono = ventana.windowIcon();
            if (esperado.isValid()) {
                QVERIFY(!icono.isNull());
                // A pixel near the middle of the 16 by 16 image, away from edges that may be
                // blended or transparent.
                QCOMPARE(icono.pixmap(16, 16).toImage().pixelColor(8, 8), esperado);
            } else {
                // A broken file doesn't fall back to the generated blue icon: that one is for a
                // folder without the file.
                QVERIFY(icono.isNull());
            }
            // The generated icon is no file at all...
            QCOMPARE(static_cast<int>(temporales.nombres().size()), temporales_nuevos);
        }
        // ... and none is left in the temporary folder once it is gone.
        QCOMPARE(static_cast<int>(temporales.nombres().size()), 0);
        if (tmpdir_antes.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmpdir_antes);
    }
};

QTEST_MAIN(PruebaPantalla)
#include "pantalla_test.moc"
