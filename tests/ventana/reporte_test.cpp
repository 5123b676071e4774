// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ayuda_ventana.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace {

// The text and character format of each run of the report, in order.
QList<std::pair<QString, QTextCharFormat>> fragmentos(QPlainTextEdit* caja)
{
    QList<std::pair<QString, QTextCharFormat>> todos;
    for (QTextBlock b = caja->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it)
            todos.append({it.fragment().text(), it.fragment().charFormat()});
    }
    return todos;
}

} // namespace

class PruebaReporte : public QObject {
    Q_OBJECT

private slots:
    void init() { aplicar_apariencia(); }

    void cadaEntradaEsUnParrafoNumeradoConRutaEnNegritaYLineasEnVerde()
    {
        TesmivarApp ventana;
        ventana.show();
        ventana.renderizar_resultados_en_div("Insensible", {{"a.txt", {3, 7}}, {"sub/b.html", {1}}});
        QPlainTextEdit* caja = reporte(ventana);
        QVERIFY(caja != nullptr);
        QCOMPARE(caja->toPlainText(), QStringLiteral("1. a.txt en las líneas: 3, 7\n\n2. sub/b.html en las líneas: 1\n\n"));
        QVERIFY(caja->isReadOnly());
        auto* titulo = ventana.frame_resultados_div->findChild<QLabel*>(QStringLiteral("titulo_res"));
        QCOMPARE(titulo->text(), QStringLiteral("Coincidencias encontradas [Modo: Insensible]:"));

        // Runs are split at line breaks too, so look each piece up by its text.
        const auto piezas = fragmentos(caja);
        auto formato_de = [&](const QString& texto) {
            for (const auto& [t, f] : piezas)
                if (t == texto)
                    return f;
            return QTextCharFormat();
        };
        const QColor verde(QStringLiteral("#28a745"));
        QCOMPARE(formato_de(QStringLiteral("1. ")).fontWeight(), int(QFont::Normal));
        QCOMPARE(formato_de(QStringLiteral("a.txt")).fontWeight(), int(QFont::Bold));
        QVERIFY(formato_de(QStringLiteral("a.txt")).foreground().color() != verde);
        QCOMPARE(formato_de(QStringLiteral(" en las líneas: ")).fontWeight(), int(QFont::Normal));
        QCOMPARE(formato_de(QStringLiteral("3, 7")).foreground().color(), verde);
        QCOMPARE(formato_de(QStringLiteral("3, 7")).fontWeight(), int(QFont::Bold));
        QCOMPARE(formato_de(QStringLiteral("3, 7")).font().pixelSize(), 20);
    }

    void unaReescrituraFallidaLlevaSuMotivoEnRojo_data()
    {
        QTest::addColumn<int>("reescritura");
        QTest::addColumn<QString>("nota");
        const auto fila = [](const char* nombre, Reescritura r, const char* nota) {
            QTest::addRow("%s", nombre) << static_cast<int>(r) << QString::fromUtf8(nota);
        };
        fila("no pedida", Reescritura::no_pedida, "");
        fila("hecha", Reescritura::hecha, "");
        fila("disco lleno", Reescritura::disco_lleno, " — no se reemplazó: disco lleno");
        fila("sin permiso", Reescritura::sin_permiso, " — no se reemplazó: sin permiso de escritura");
        fila("solo lectura", Reescritura::solo_lectura, " — no se reemplazó: archivo de solo lectura");
        fila("archivo cambiado", Reescritura::archivo_cambiado,
             " — no se reemplazó: el archivo cambió durante la búsqueda");
        fila("archivo desaparecido", Reescritura::archivo_desaparecido, " — no se reemplazó: el archivo ya no existe");
        fila("memoria insuficiente", Reescritura::memoria_insuficiente, " — no se reemplazó: memoria insuficiente");
        fila("error de escritura", Reescritura::error_de_escritura, " — no se reemplazó: error al escribir");
    }

    void unaReescrituraFallidaLlevaSuMotivoEnRojo()
    {
        QFETCH(int, reescritura);
        QFETCH(QString, nota);
        TesmivarApp ventana;
        ventana.show();
        ventana.renderizar_resultados_en_div(
            "Reemplazo activo",
            {{"a.txt", {3, 7}, static_cast<Reescritura>(reescritura)}, {"sub/b.html", {1}, Reescritura::hecha}});
        QPlainTextEdit* caja = reporte(ventana);
        // The entry after it, replaced, carries no note.
        QCOMPARE(caja->toPlainText(), QStringLiteral("1. a.txt en las líneas: 3, 7") + nota +
                                          QStringLiteral("\n\n2. sub/b.html en las líneas: 1\n\n"));

        // The line numbers stay green; the note, and nothing else, is red, bold and as large.
        const QColor rojo(QStringLiteral("#dc3545"));
        QStringList rojas;
        bool lineas_vistas = false;
        for (const auto& [texto, formato] : fragmentos(caja)) {
            if (texto == QStringLiteral("3, 7")) {
                lineas_vistas = true;
                QCOMPARE(formato.foreground().color(), QColor(QStringLiteral("#28a745")));
            }
            if (formato.foreground().color() != rojo)
                continue;
            rojas << texto;
            QCOMPARE(formato.fontWeight(), int(QFont::Bold));
            QCOMPARE(formato.font().pixelSize(), 20);
            QCOMPARE(formato.font().family(), QStringLiteral("Arial"));
        }
        QVERIFY(lineas_vistas);
        QCOMPARE(rojas, nota.isEmpty() ? QStringList() : QStringList{nota});
    }

    void sinEntradasSoloElAviso()
    {
        TesmivarApp ventana;
        ventana.show();
        ventana.renderizar_resultados_en_div("Sensible a Mayús/Minús", {});
        QCOMPARE(texto_del_reporte(ventana), QStringLiteral("No se encontraron coincidencias con los criterios buscados."));
    }

    void unaSegundaPasadaReemplazaElReporteEnSuSitio()
    {
        TesmivarApp ventana;
        ventana.resize(1000, 700);
        ventana.show();
        ventana.renderizar_resultados_en_div("Insensible", {{"a.txt", {1}}});
        const QRect lugar = ventana.frame_resultados_div->geometry();
        QVERIFY(ventana.frame_resultados_div->isVisible());
        QVERIFY(ventana.frame_resultados_div->geometry().top() > ventana.lbl_firma->geometry().bottom());
        ventana.renderizar_resultados_en_div("Reemplazo activo", {{"b.txt", {2}}});
        QCOMPARE(ventana.frame_resultados_div->findChildren<QPlainTextEdit*>().size(), 1);
        QCOMPARE(ventana.frame_resultados_div->findChildren<QLabel*>().size(), 1);
        QCOMPARE(ventana.frame_resultados_div->findChildren<QFrame*>(QStringLiteral("linea_azul")).size(), 1);
        QCOMPARE(ventana.frame_resultados_div->geometry().top(), lugar.top());
        QCOMPARE(texto_del_reporte(ventana), QStringLiteral("1. b.txt en las líneas: 2\n\n"));
    }

    void laVentanaBajaHastaElReporteYElReporteEmpiezaArriba()
    {
        TesmivarApp ventana;
        ventana.resize(900, 600);
        ventana.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ventana));
        std::vector<Resultado> muchos;
        for (int i = 0; i < 200; ++i)
            muchos.push_back({"archivo" + std::to_string(i) + ".txt", {1, 2, 3}});
        ventana.renderizar_resultados_en_div("Insensible", muchos);
        QScrollBar* barra = ventana.scroll_frame->verticalScrollBar();
        QVERIFY(barra->maximum() > 0);
        QCOMPARE(barra->value(), barra->maximum());
        QCOMPARE(reporte(ventana)->verticalScrollBar()->value(), 0);
    }
};

QTEST_MAIN(PruebaReporte)
#include "reporte_test.moc"
