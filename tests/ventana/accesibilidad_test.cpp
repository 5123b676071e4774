// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// What a screen reader gets from the window's own widgets: the report as a read-only text box
// that it reads by characters, words and rows, with a caret the arrow keys move; the credits line
// as a link it can press.

#include "anuncio.h"
#include "ayuda_ventana.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>

Q_DECLARE_METATYPE(std::vector<Resultado>)
Q_DECLARE_METATYPE(std::vector<EntradaIlegible>)

namespace {

// The accessibility events Qt sends while a test runs, as a screen reader's bridge gets them:
// the control and, for a description change, its new description.
QList<std::pair<QObject*, QString>> descripciones;

void recibir_evento(QAccessibleEvent* evento)
{
    if (evento->type() != QAccessible::DescriptionChanged)
        return;
    QAccessibleInterface* accesible = evento->accessibleInterface();
    descripciones.append({evento->object(), accesible ? accesible->text(QAccessible::Description) : QString()});
}

// The menu that `accion` opens, as its place and its entries, closed as soon as it shows.
std::pair<QPoint, QStringList> menu_abierto(const std::function<void()>& accion)
{
    std::pair<QPoint, QStringList> visto;
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            visto.first = menu->pos();
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    visto.second << a->text();
            menu->close();
        }
    });
    accion();
    return visto;
}

// Gives null when the widget has no accessible interface or that interface offers no text, so
// callers check before use. Qt's accessibility cache owns the object: nobody deletes it, and it
// must not be used once the box is gone.
QAccessibleTextInterface* texto_accesible(VistaReporte* caja)
{
    QAccessibleInterface* accesible = QAccessible::queryAccessibleInterface(caja);
    return accesible == nullptr ? nullptr : accesible->textInterface();
}

// Returns the visual row that holds `posicion`, line break included. When the offsets and the text
// disagree it returns a message in place of the row, since QCOMPARE can only be used in a function
// returning void; the caller's comparison then fails and prints the offsets.
QString linea_en(QAccessibleTextInterface* t, int posicion)
{
    // Starting at -1 makes a call that leaves the offsets untouched show up, as -1 is no position
    // in the text.
    int desde = -1, hasta = -1;
    const QString linea = t->textAtOffset(posicion, QAccessible::LineBoundary, &desde, &hasta);
    // The offsets given are those of the text given.
    if (t->text(desde, hasta) != linea)
        return QStringLiteral("desplazamientos %1–%2 de otro texto").arg(desde).arg(hasta);
    return linea;
}

// Numbers 1 to `cuantos`, all in one file.
Lineas del_uno_al(std::uint64_t cuantos)
{
    // Counting starts at 1, so 0 gives an empty list and 3 gives 1, 2, 3 in ascending order.
    Lineas lineas;
    for (std::uint64_t n = 1; n <= cuantos; ++n)
        lineas.push_back(n);
    return lineas;
}

} // namespace

class PruebaAccesibilidad : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function, and again before each row of a data-driven
    // one.
    void init() { aplicar_apariencia(); }

    void ElReporteEsUnTextoDeSoloLecturaConNombre()
    {
        TesmivarApp ventana;
        ventana.show();
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", {3, 7}}}});
        QAccessibleInterface* accesible = QAccessible::queryAccessibleInterface(reporte(ventana));
        QVERIFY(accesible != nullptr);
        QCOMPARE(accesible->role(), QAccessible::EditableText);
        QVERIFY(accesible->state().readOnly);
        QVERIFY(accesible->state().multiLine);
        QVERIFY(accesible->state().focusable);
        QCOMPARE(accesible->text(QAccessible::Name), QStringLiteral("Coincidencias encontradas"));
        QVERIFY(accesible->textInterface() != nullptr);
    }

    // Each row of the report is read whole, from the text Ctrl+A copies.
    void CadaFilaSeLeeComoSeVe_data()
    {
        QTest::addColumn<std::vector<Resultado>>("resultados");
        QTest::addColumn<std::vector<EntradaIlegible>>("ilegibles");
        QTest::addColumn<QString>("dentro");
        QTest::addColumn<QString>("linea");
        QTest::addRow("una entrada") << std::vector<Resultado>{{"a.txt", {3, 7}}, {"b.txt", {1}}}
                                     << std::vector<EntradaIlegible>{} << QStringLiteral("líneas")
                                     << QStringLiteral("1. a.txt en las líneas: 3, 7\n");
        QTest::addRow("nota roja") << std::vector<Resultado>{{"a.txt", {3}, Desenlace::disco_lleno}}
                                   << std::vector<EntradaIlegible>{} << QStringLiteral("lleno")
                                   << QStringLiteral("1. a.txt en las líneas: 3 — no se reemplazó: disco lleno\n");
        QTest::addRow("párrafo gris") << std::vector<Resultado>{{"a.txt", {3}}}
                                      << std::vector<EntradaIlegible>{{"sub/privado.txt", Ilegible::sin_permiso},
                                                                      {"otro.txt", Ilegible::en_uso}}
                                      << QStringLiteral("privado")
                                      << QStringLiteral("sub/privado.txt: sin permiso de lectura\n");
    }

    void CadaFilaSeLeeComoSeVe()
    {
        QFETCH(std::vector<Resultado>, resultados);
        QFETCH(std::vector<EntradaIlegible>, ilegibles);
        QFETCH(QString, dentro);
        QFETCH(QString, linea);
        TesmivarApp ventana;
        ventana.resize(1200, 800);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = resultados, .ilegibles = ilegibles});
        QAccessibleTextInterface* t = texto_accesible(reporte(ventana));
        QVERIFY(t != nullptr);
        QCOMPARE(t->characterCount(), reporte(ventana)->texto().size());
        QCOMPARE(t->text(0, t->characterCount()), reporte(ventana)->texto());
        const int en = static_cast<int>(reporte(ventana)->texto().indexOf(dentro));
        QVERIFY(en >= 0);
        QCOMPARE(linea_en(t, en), linea);

        // The word there, and the characters around it.
        int desde = -1, hasta = -1;
        QCOMPARE(t->textAtOffset(en + 1, QAccessible::WordBoundary, &desde, &hasta), dentro);
        QCOMPARE(desde, en);
        QCOMPARE(hasta, en + dentro.size());
        QCOMPARE(t->textAtOffset(en, QAccessible::CharBoundary, &desde, &hasta), dentro.left(1));
        QCOMPARE(t->textAfterOffset(en, QAccessible::CharBoundary, &desde, &hasta), dentro.mid(1, 1));
        QCOMPARE(desde, en + 1);
        QCOMPARE(t->textBeforeOffset(en, QAccessible::CharBoundary, &desde, &hasta),
                 reporte(ventana)->texto().mid(en - 1, 1));
        // The row before ends where the row read starts; the first row has none.
        const int inicio_de_linea = static_cast<int>(reporte(ventana)->texto().indexOf(linea));
        const QString anterior = t->textBeforeOffset(en, QAccessible::LineBoundary, &desde, &hasta);
        QCOMPARE(hasta, inicio_de_linea > 0 ? inicio_de_linea : -1);
        QCOMPARE(anterior, inicio_de_linea > 0 ? reporte(ventana)->texto().mid(desde, hasta - desde) : QString());
    }

    // A million numbers: the count is the text's, the text is made once and then kept, and the
    // first row is one row, not the paragraph of a million numbers.
    void UnMillonDeNumerosSeCuentaSinRehacerElTexto()
    {
        TesmivarApp ventana;
        ventana.resize(1000, 800);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", del_uno_al(1000000)}}});
        QAccessibleTextInterface* t = texto_accesible(reporte(ventana));
        QVERIFY(t != nullptr);
        // "1. a.txt en las líneas: " (24), the digits of 1 to 1.000.000 (5.888.896), a ", " between
        // each two (1.999.998), and the blank line after the entry (2).
        QCOMPARE(t->characterCount(), 7888920);
        const QString una = t->text(0, t->characterCount());
        const QString otra = t->text(0, t->characterCount());
        QVERIFY(una.endsWith(QStringLiteral("999999, 1000000\n\n")));
        QCOMPARE(otra.constData(), una.constData());
        QCOMPARE(t->text(24, 33), QStringLiteral("1, 2, 3, "));

        const QString primera = linea_en(t, 0);
        QVERIFY2(primera.startsWith(QStringLiteral("1. a.txt en las líneas: 1, 2, 3, ")), qPrintable(primera));
        QVERIFY2(primera.size() < 200, qPrintable(primera));
        int desde = -1, hasta = -1;
        QCOMPARE(t->textAtOffset(t->characterCount() - 4, QAccessible::WordBoundary, &desde, &hasta),
                 QStringLiteral("1000000"));
    }

    void LasFlechasMuevenElCursorYMayusculasSelecciona_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("teclas");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("seleccion");
        using K = QKeyCombination;
        // "1. a.txt en las líneas: 3, 7" (28), "", "2. sub/b.html en las líneas: 1" (30), "", "".
        QTest::addRow("derecha") << QList<K>{K(Qt::Key_Right), K(Qt::Key_Right), K(Qt::Key_Right)} << 3 << QString();
        QTest::addRow("izquierda al principio") << QList<K>{K(Qt::Key_Left)} << 0 << QString();
        QTest::addRow("mayúsculas y derecha")
            << QList<K>{K(Qt::ShiftModifier, Qt::Key_Right), K(Qt::ShiftModifier, Qt::Key_Right)} << 2
            << QStringLiteral("1.");
        QTest::addRow("fin de la fila") << QList<K>{K(Qt::Key_End)} << 28 << QString();
        QTest::addRow("abajo dos veces") << QList<K>{K(Qt::Key_Down), K(Qt::Key_Down)} << 30 << QString();
        // Through the empty row between, the caret keeps aiming past the end of the first.
        QTest::addRow("fin y arriba")
            << QList<K>{K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_End), K(Qt::Key_Up), K(Qt::Key_Up)} << 28
            << QString();
        QTest::addRow("control fin") << QList<K>{K(Qt::ControlModifier, Qt::Key_End)} << 62 << QString();
        QTest::addRow("control fin e inicio de fila")
            << QList<K>{K(Qt::ControlModifier, Qt::Key_End), K(Qt::Key_Up), K(Qt::Key_Up), K(Qt::Key_Home)} << 30
            << QString();
        QTest::addRow("mayúsculas, control y fin")
            << QList<K>{K(Qt::Key_Right), K(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_End)} << 62
            << QStringLiteral(". a.txt en las líneas: 3, 7\n\n2. sub/b.html en las líneas: 1\n\n");
        QTest::addRow("página abajo y mayúsculas con página arriba")
            << QList<K>{K(Qt::Key_PageDown), K(Qt::ShiftModifier, Qt::Key_PageUp)} << 0
            << QStringLiteral("1. a.txt en las líneas: 3, 7\n\n2. sub/b.html en las líneas: 1\n\n");
    }

    void LasFlechasMuevenElCursorYMayusculasSelecciona()
    {
        QFETCH(QList<QKeyCombination>, teclas);
        QFETCH(int, cursor);
        QFETCH(QString, seleccion);
        TesmivarApp ventana;
        ventana.resize(1200, 800);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", {3, 7}}, {"sub/b.html", {1}}}});
        VistaReporte* caja = reporte(ventana);
        caja->setFocus();
        for (const QKeyCombination tecla : teclas)
            QTest::keyClick(caja, tecla.key(), tecla.keyboardModifiers());
        QAccessibleTextInterface* t = texto_accesible(caja);
        QCOMPARE(t->cursorPosition(), cursor);
        QCOMPARE(caja->texto_seleccionado(), seleccion);
        QCOMPARE(t->selectionCount(), seleccion.isEmpty() ? 0 : 1);
        if (!seleccion.isEmpty()) {
            int desde = -1, hasta = -1;
            t->selection(0, &desde, &hasta);
            QCOMPARE(t->text(desde, hasta), seleccion);
            QTest::keyClick(caja, Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(QApplication::clipboard()->text(), seleccion);
        }
    }

    // A screen reader that sets the caret or the selection sees them on screen and in a copy.
    void ElLectorMueveElCursorYSelecciona()
    {
        TesmivarApp ventana;
        ventana.show();
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", {3, 7}}}});
        VistaReporte* caja = reporte(ventana);
        QAccessibleTextInterface* t = texto_accesible(caja);
        t->setCursorPosition(5);
        QCOMPARE(t->cursorPosition(), 5);
        t->setSelection(0, 3, 8);
        QCOMPARE(caja->texto_seleccionado(), QStringLiteral("a.txt"));
        QCOMPARE(t->cursorPosition(), 8);
        t->removeSelection(0);
        QCOMPARE(t->selectionCount(), 0);
        QVERIFY(caja->texto_seleccionado().isEmpty());
    }

    // The end of a pass is told on the control that has the keyboard: its description says what
    // the pass found, and a notification says it at once. What Orca hears of both through AT-SPI,
    // which the offscreen platform has not, is checked by tests/linux/anuncio_test.sh.
    void ElFinDeLaPasadaSeOyeEnElControlConElFoco_data()
    {
        QTest::addColumn<QByteArray>("archivos");
        QTest::addColumn<bool>("reemplazar");
        QTest::addColumn<QString>("dicho");
        QTest::addRow("tres") << QByteArray("abc") << false
                              << QStringLiteral("Búsqueda terminada: 3 archivos con el texto.");
        QTest::addRow("uno") << QByteArray("a") << false << QStringLiteral("Búsqueda terminada: 1 archivo con el texto.");
        QTest::addRow("ninguno") << QByteArray() << false
                                 << QStringLiteral("Búsqueda terminada: ningún archivo con el texto.");
        QTest::addRow("uno no se reemplaza") << QByteArray("aR") << true
                                             << QStringLiteral("Reemplazo terminado: 2 archivos con el texto; 1 no se "
                                                               "pudo reemplazar.");
    }

    void ElFinDeLaPasadaSeOyeEnElControlConElFoco()
    {
        QFETCH(QByteArray, archivos);
        QFETCH(bool, reemplazar);
        QFETCH(QString, dicho);
        DirectorioTemporal dir;
        for (const char c : archivos)
            dir.crear(std::string(1, c) + ".txt", "hola\n");
        if (archivos.contains('R'))
            std::filesystem::permissions(dir.ruta() / "R.txt", std::filesystem::perms::owner_read);
        EnDirectorio en(dir.ruta());
        TesmivarApp ventana;
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        ventana.txt_buscar->setText(QStringLiteral("hola"));
        if (reemplazar) {
            ventana.chk_reemplazar->setChecked(true);
            ventana.txt_reemplazar->setText(QStringLiteral("adiós"));
        }
        QAccessible::installUpdateHandler(recibir_evento);
        QAccessible::setActive(true);
        const auto quitar = qScopeGuard([] {
            QAccessible::installUpdateHandler(nullptr);
            QAccessible::setActive(false);
        });
        // Twice, the same outcome: the second pass is told too. A replacing pass changes what
        // the next one finds, and runs once.
        for (int vuelta = 0; vuelta < (reemplazar ? 1 : 2); ++vuelta) {
            descripciones.clear();
            ventana.btn_buscar->setFocus();
            QTest::keyClick(ventana.btn_buscar, Qt::Key_Space);
            esperar_pasada(ventana);
            QCOMPARE(QApplication::focusWidget(), ventana.btn_buscar);
            QAccessibleInterface* boton = QAccessible::queryAccessibleInterface(ventana.btn_buscar);
            QCOMPARE(boton->text(QAccessible::Description), dicho);
            QCOMPARE(boton->text(QAccessible::Name), QStringLiteral("BUSCAR"));
            auto* anuncio = ventana.findChild<Anuncio*>();
            QVERIFY(anuncio != nullptr);
            QVERIFY(anuncio->isVisible());
            QAccessibleInterface* notificacion = QAccessible::queryAccessibleInterface(anuncio);
            QCOMPARE(notificacion->role(), QAccessible::Notification);
            QCOMPARE(notificacion->text(QAccessible::Name), dicho);
            // Qt hands events on only where a screen reader's bridge is on: not on the offscreen
            // platform, whose accessibility cannot be turned on from outside Qt.
            if (QAccessible::isActive()) {
                QVERIFY(!descripciones.isEmpty());
                QCOMPARE(descripciones.last().first, ventana.btn_buscar);
                QCOMPARE(descripciones.last().second, dicho);
            }
        }
    }

    // The Menu key (Qt asks the box for its caret's place) and Shift+F10 open the menu at the
    // caret, not in the middle of the box; over a file's name, it offers that file.
    void ElMenuDelTecladoSeAbreEnElCursor()
    {
        TesmivarApp ventana;
        ventana.resize(1200, 900);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowActive(&ventana));
        ventana.renderizar_resultados_en_div("Insensible", {.resultados = {{"a.txt", {3, 7}}, {"sub/b.html", {1}}}});
        VistaReporte* caja = reporte(ventana);
        caja->setFocus();
        QAccessibleTextInterface* t = texto_accesible(caja);
        const QStringList de_archivo = {QStringLiteral("Abrir archivo"), QStringLiteral("Abrir la carpeta que lo contiene"),
                                        QStringLiteral("Copiar la ruta"), QStringLiteral("Copiar"),
                                        QStringLiteral("Seleccionar todo")};
        const QStringList de_texto = {QStringLiteral("Copiar"), QStringLiteral("Seleccionar todo")};
        // On "sub/b.html", then on its line number.
        for (const auto& [en, entradas] : {std::pair{35, de_archivo}, std::pair{59, de_texto}}) {
            t->setCursorPosition(en);
            const QRect caret = t->characterRect(en);
            const QRect consultado = caja->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            QCOMPARE(caja->mapToGlobal(consultado.topLeft()).y(), caret.top());
            const auto [donde, vistas] = menu_abierto([&] { QTest::keyClick(caja, Qt::Key_F10, Qt::ShiftModifier); });
            QCOMPARE(vistas, entradas);
            QVERIFY2(std::abs(donde.x() - caret.left()) <= 2 && std::abs(donde.y() - caret.center().y()) <= caret.height(),
                     qPrintable(QStringLiteral("%1,%2 frente a %3,%4").arg(donde.x()).arg(donde.y()).arg(caret.left()).arg(caret.top())));
        }
    }

    void LaFirmaEsUnEnlaceQueSePulsa_data()
    {
        QTest::addColumn<bool>("navegador");
        QTest::addColumn<QString>("aviso");
        QTest::addRow("con navegador") << true << QString();
        QTest::addRow("sin navegador")
            << false << QStringLiteral("No se pudo abrir el navegador para mostrar la página de Tesmivar.");
    }

    void LaFirmaEsUnEnlaceQueSePulsa()
    {
        QFETCH(bool, navegador);
        QFETCH(QString, aviso);
        TesmivarApp ventana;
        ventana.show();
        QList<QUrl> pedidas;
        ventana.abrir_url = [&](const QUrl& url) {
            pedidas << url;
            return navegador;
        };
        QAccessibleInterface* accesible = QAccessible::queryAccessibleInterface(ventana.lbl_firma);
        QCOMPARE(accesible->role(), QAccessible::Link);
        QCOMPARE(accesible->text(QAccessible::Name), QStringLiteral("Hecho con cariño por el equipo de Tesmivar"));
        QAccessibleActionInterface* acciones = accesible->actionInterface();
        QVERIFY(acciones != nullptr);
        QVERIFY(acciones->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QString visto;
        cerrar_aviso_al_aparecer(&visto);
        acciones->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(pedidas.size(), 1);
        QVERIFY(pedidas.front().isLocalFile());
        QTest::qWait(50);
        QCOMPARE(visto, aviso);
        QFile::remove(pedidas.front().toLocalFile());
    }
};

// Supplies main with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PruebaAccesibilidad)
#include "accesibilidad_test.moc"
