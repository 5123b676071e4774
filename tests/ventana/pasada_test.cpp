// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ayuda_ventana.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace {

// The paths the report lists, sorted: the order of files within a directory is the file system's.
QStringList rutas_del_reporte(TesmivarApp& ventana)
{
    QStringList rutas;
    // Matches an entry such as "1. a.txt en las líneas: 1" and captures "a.txt". Because the
    // pattern is anchored at both ends, lines that aren't entries are passed over. It is static so
    // that it is compiled once.
    static const QRegularExpression entrada(QStringLiteral("^\\d+\\. (.*) en las líneas: [\\d, ]+$"));
    for (const QString& linea : texto_del_reporte(ventana).split(QLatin1Char('\n'))) {
        const auto m = entrada.match(linea);
        if (m.hasMatch())
            rutas << m.captured(1);
    }
    rutas.sort();
    return rutas;
}

QString modo_del_reporte(TesmivarApp& ventana)
{
    // The title is kept, hidden, from one report to the next.
    auto* titulo = ventana.frame_resultados_div->findChild<QLabel*>(QStringLiteral("titulo_res"));
    // isHidden() asks whether the label itself was hidden, whereas isVisible() would also depend
    // on its parents. No title and a hidden one both give an empty string.
    return titulo == nullptr || titulo->isHidden() ? QString() : titulo->text();
}

void preparar(const DirectorioTemporal& dir)
{
    // Each file differs in what one filter looks at. A case-sensitive search for "hola" in the top
    // folder finds b.html alone, since a.txt has "Hola" and c.htm "HOLA". e.exe contains the word
    // but must not be listed, and d.txt is reached through the subdirectories.
    dir.crear("a.txt", "Hola\n");
    dir.crear("b.html", "hola\r\n");
    dir.crear("c.htm", "HOLA\n");
    dir.crear("e.exe", "hola\n");
    dir.crear("sub/d.txt", "hola\n");
}

} // namespace

// Runs whole passes through the window: files are created in a temporary folder, the controls are
// set, the search button is pressed, and then both the report and the files on disk are read. The
// report is judged by its text, so the helpers above depend on the wording of its entries.
class PruebaPasada : public QObject {
    Q_OBJECT

private slots:
    void init() { aplicar_apariencia(); }

    void CadaControlCuentaAlPulsarBuscar_data()
    {
        QTest::addColumn<bool>("reemplazar");
        QTest::addColumn<QString>("reemplazo");
        QTest::addColumn<bool>("sensible");
        QTest::addColumn<QString>("archivo");
        // These two are indexes into the window's lists: for the extension 0 is *.*, 1 *.txt, 2
        // *.html, 3 *.htm and 5 *.css; for the scope 1 adds the subdirectories.
        QTest::addColumn<int>("extension");
        QTest::addColumn<int>("ambito");
        QTest::addColumn<QStringList>("rutas");
        QTest::addColumn<QString>("modo");
        const QString insensible = QStringLiteral("Insensible");
        QTest::addRow("por defecto") << false << "" << false << "" << 0 << 0
                                     << QStringList{"a.txt", "b.html", "c.htm"} << insensible;
        QTest::addRow("sensible") << false << "" << true << "" << 0 << 0 << QStringList{"b.html"}
                                  << QStringLiteral("Sensible a Mayús/Minús");
        // The name is trimmed of a space, a tab and U+3000, the ideographic space, so trimming
        // ASCII blanks alone would not pass this row.
        QTest::addRow("archivo con espacios alrededor") << false << "" << false << " \t b.html\u3000" << 2 << 0
                                                        << QStringList{"b.html"} << insensible;
        // The extension is compared whole: a test for names that merely contain ".htm" would let
        // b.html in.
        QTest::addRow("htm no toma html") << false << "" << false << "" << 3 << 0 << QStringList{"c.htm"} << insensible;
        QTest::addRow("html") << false << "" << false << "" << 2 << 0 << QStringList{"b.html"} << insensible;
        QTest::addRow("txt con subdirectorios") << false << "" << false << "" << 1 << 1
                                                << QStringList{"a.txt", "sub/d.txt"} << insensible;
        QTest::addRow("subdirectorios") << false << "" << false << "" << 0 << 1
                                        << QStringList{"a.txt", "b.html", "c.htm", "sub/d.txt"} << insensible;
        QTest::addRow("sin resultados para css") << false << "" << false << "" << 5 << 1 << QStringList{} << insensible;
        // The replacement was typed but its box is unchecked, so the pass must remain a plain
        // search, with the plain mode in its title.
        QTest::addRow("reemplazo oculto no cuenta") << false << "adiós" << false << "" << 0 << 0
                                                    << QStringList{"a.txt", "b.html", "c.htm"} << insensible;
    }

    void CadaControlCuentaAlPulsarBuscar()
    {
        QFETCH(bool, reemplazar);
        QFETCH(QString, reemplazo);
        QFETCH(bool, sensible);
        QFETCH(QString, archivo);
        QFETCH(int, extension);
        QFETCH(int, ambito);
        QFETCH(QStringList, rutas);
        QFETCH(QString, modo);
        DirectorioTemporal dir;
        preparar(dir);
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        if (!reemplazo.isEmpty()) {
            // Typed while the box was checked, then the box unchecked again.
            ventana.chk_reemplazar->setChecked(true);
            ventana.txt_reemplazar->setText(reemplazo);
            // Unchecking hides the panel but keeps its text, which is the state this row is after.
            ventana.chk_reemplazar->setChecked(reemplazar);
        }
        ventana.chk_case->setChecked(sensible);
        ventana.txt_archivo_esp->setText(archivo);
        ventana.cmb_extension->setCurrentIndex(extension);
        ventana.cmb_ambito->setCurrentIndex(ambito);
        pulsar_buscar(ventana);
        QCOMPARE(rutas_del_reporte(ventana), rutas);
        QCOMPARE(modo_del_reporte(ventana), QStringLiteral("Coincidencias encontradas [Modo: %1]:").arg(modo));
        // An empty list could also come from entries the pattern doesn't recognise, so the
        // report's whole text is compared with the message for no matches.
        if (rutas.isEmpty())
            QCOMPARE(texto_del_reporte(ventana),
                     QStringLiteral("No se encontraron coincidencias con los criterios buscados."));
        // None of the rows replaces anything, so the file must still hold its exact bytes, line
        // ending included.
        QCOMPARE(dir.leer("b.html"), std::string("hola\r\n"));
    }

    void UnaPasadaQueReemplazaReescribeLosArchivos()
    {
        DirectorioTemporal dir;
        preparar(dir);
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        QTest::mouseClick(ventana.chk_reemplazar, Qt::LeftButton);
        // "$1" would be a group reference in a regular expression's replacement; here it has to
        // reach the files as two plain characters.
        ventana.txt_reemplazar->setText(QStringLiteral("adiós $1"));
        pulsar_buscar(ventana);
        // With a replacement on, the mode in the title names that instead of the case setting.
        QCOMPARE(modo_del_reporte(ventana), QStringLiteral("Coincidencias encontradas [Modo: Reemplazo activo]:"));
        QCOMPARE(rutas_del_reporte(ventana), (QStringList{"a.txt", "b.html", "c.htm"}));
        // "Hola" was matched without regard to case and is replaced as a whole; its capital isn't
        // carried over.
        QCOMPARE(dir.leer("a.txt"), std::string("adiós $1\n"));
        // Its CR LF stays: only the occurrence changes.
        QCOMPARE(dir.leer("b.html"), std::string("adiós $1\r\n"));
        // The excluded extension and the folder outside the chosen scope hold the word too, and
        // must come through a replacing pass unchanged.
        QCOMPARE(dir.leer("e.exe"), std::string("hola\n"));
        QCOMPARE(dir.leer("sub/d.txt"), std::string("hola\n"));
        // The second pass reads the rewritten files, where "hola" no longer occurs, so nothing is
        // left to list.
        pulsar_buscar(ventana);
        QCOMPARE(rutas_del_reporte(ventana), QStringList{});
    }

    // The working folder gone: a warning says why, the report of the pass before goes (it would
    // stand under the new search text), and the next pass in a folder that exists works.
    void SinDirectorioDeTrabajoSeAvisaYLaSiguientePasadaFunciona()
    {
        DirectorioTemporal dir;
        dir.crear("a.txt", "hola\n");
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        pulsar_buscar(ventana);
        // Makes sure there is a report to lose, or its absence after the warning would prove
        // nothing.
        QCOMPARE(rutas_del_reporte(ventana), QStringList{"a.txt"});

        const auto perdido = dir / "perdido";
        std::filesystem::create_directory(perdido);
        {
            // The folder is entered and then removed, which POSIX systems allow, leaving the
            // process in a working folder that no longer exists. The end of the block leads back
            // to the outer folder, which the last pass needs.
            EnDirectorio dentro(perdido);
            std::filesystem::remove(perdido);
            ventana.txt_buscar->setText(QStringLiteral("otra"));
            QString aviso;
            // Armed before the press, because the warning may hold up the press until it is
            // closed; the text lands in aviso.
            cerrar_aviso_al_aparecer(&aviso);
            pulsar_buscar(ventana);
            QTRY_VERIFY(!aviso.isEmpty());
            QVERIFY2(aviso.contains(QStringLiteral("la carpeta de trabajo ya no existe")), qPrintable(aviso));
            QVERIFY(reporte(ventana) == nullptr);
        }
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        // Index 2 is *.html and the folder holds just a.txt, so this pass must say that nothing
        // was found. The first report coming back would therefore not be mistaken for a new one.
        ventana.cmb_extension->setCurrentIndex(2);
        pulsar_buscar(ventana);
        QCOMPARE(texto_del_reporte(ventana), QStringLiteral("No se encontraron coincidencias con los criterios buscados."));
    }

    // The line under the title names the folder the pass works on, whole as its name and tooltip,
    // cut in the middle when the card is narrower than it.
    void LaCarpetaDeTrabajoSeVeBajoElTitulo()
    {
        DirectorioTemporal dir;
        const auto honda = dir / "una carpeta con un nombre bastante largo" / "y otra más dentro de ella" / "web";
        std::filesystem::create_directories(honda);
        EnDirectorio en(honda);
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        // Read back from the process rather than taken from honda, since a link within the
        // temporary path would make the two spellings differ.
        const QString carpeta = QDir::toNativeSeparators(QDir::currentPath());
        QCOMPARE(ventana.lbl_carpeta->toolTip(), carpeta);
        QCOMPARE(ventana.lbl_carpeta->accessibleName(), QStringLiteral("Carpeta: ") + carpeta);
        QVERIFY(ventana.lbl_carpeta->geometry().top() >= ventana.lbl_titulo->geometry().bottom());
        QVERIFY(ventana.lbl_carpeta->geometry().bottom() <= ventana.lbl_buscar->geometry().top());
        // The label itself is narrowed to 200 pixels, so the cut doesn't depend on the width of
        // the window or the card.
        ventana.lbl_carpeta->resize(200, ventana.lbl_carpeta->height());
        // U+2026 is the ellipsis put where text was left out. Together with the check below, that
        // the last folder can still be read, it shows that the end wasn't what was cut.
        QVERIFY2(ventana.lbl_carpeta->text().contains(QChar(0x2026)), qPrintable(ventana.lbl_carpeta->text()));
        QVERIFY(ventana.lbl_carpeta->text().endsWith(QStringLiteral("web")));
    }

    // In a folder of the system's own a replace is refused with a warning that names it; nothing is
    // searched or changed.
    void EnUnaCarpetaDelSistemaNoSeReemplaza()
    {
        // A real folder of the machine, so the test needs a system that has it.
        EnDirectorio en("/usr/share/doc");
        TesmivarApp ventana;
        ventana.show();
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        // The replacement is switched on because the refusal concerns replacing.
        QTest::mouseClick(ventana.chk_reemplazar, Qt::LeftButton);
        ventana.txt_reemplazar->setText(QStringLiteral("adiós"));
        const auto [titulo, texto] = mensaje_modal([&] { ventana.btn_buscar->click(); });
        QCOMPARE(titulo, QStringLiteral("Atención"));
        // The warning must give the folder's path along with the reason.
        QVERIFY2(texto.contains(QStringLiteral("/usr/share/doc: es una carpeta del sistema")), qPrintable(texto));
        QVERIFY(reporte(ventana) == nullptr);
    }
};

QTEST_MAIN(PruebaPasada)
#include "pasada_test.moc"
