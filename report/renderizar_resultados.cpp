// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include "colocacion.h"
#include "estilo.h"

#include <string_view>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QTextCharFormat formato(bool negrita, const char* color)
{
    QTextCharFormat f;
    f.setFont(estilo::fuente(estilo::px_reporte, negrita));
    f.setForeground(QColor(QString::fromLatin1(color)));
    return f;
}

} // namespace

void TesmivarApp::renderizar_resultados_en_div(const std::string& modo_str, const std::vector<Resultado>& resultados)
{
    auto* seccion = qobject_cast<QBoxLayout*>(frame_resultados_div->layout());
    while (QLayoutItem* fila = seccion->takeAt(0))
        delete fila;
    for (QWidget* hijo : frame_resultados_div->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete hijo;

    auto* tarjeta = qobject_cast<QBoxLayout*>(main_frame->layout());
    if (fila_de(tarjeta, frame_resultados_div) < 0)
        colocar(tarjeta, frame_resultados_div, Ajuste::llena, margenes(25, 10, 25));

    auto* linea_azul = new QFrame(frame_resultados_div);
    linea_azul->setObjectName(QStringLiteral("linea_azul"));
    linea_azul->setFixedHeight(estilo::alto_linea_azul);
    colocar(seccion, linea_azul, Ajuste::ancho_completo, margenes(0, 0, 15));

    auto* titulo_res = new QLabel(
        QStringLiteral("Coincidencias encontradas [Modo: %1]:").arg(QString::fromStdString(modo_str)),
        frame_resultados_div);
    titulo_res->setObjectName(QStringLiteral("titulo_res"));
    titulo_res->setFont(estilo::fuente(estilo::px_titulo_reporte, true));
    titulo_res->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    colocar(seccion, titulo_res, Ajuste::ancho_completo, margenes(0, 0, 10));

    auto* txt_reporte = new QPlainTextEdit(frame_resultados_div);
    txt_reporte->setObjectName(QStringLiteral("txt_reporte"));
    txt_reporte->setFont(estilo::fuente(estilo::px_reporte));
    txt_reporte->setMinimumHeight(estilo::alto_reporte);
    colocar(seccion, txt_reporte, Ajuste::llena, {});

    const QTextCharFormat sin_etiqueta = formato(false, estilo::texto);
    const QTextCharFormat negrita = formato(true, estilo::texto);
    const QTextCharFormat verde = formato(true, estilo::verde_reporte);
    const QTextCharFormat rojo = formato(true, estilo::rojo_reporte);
    QTextCursor cursor(txt_reporte->document());
    cursor.beginEditBlock();
    if (resultados.empty()) {
        cursor.insertText(QStringLiteral("No se encontraron coincidencias con los criterios buscados."), sin_etiqueta);
    } else {
        QString numeros;
        for (std::size_t i = 0; i < resultados.size(); ++i) {
            cursor.insertText(QString::number(i + 1) + QStringLiteral(". "), sin_etiqueta);
            cursor.insertText(QString::fromStdString(resultados[i].archivo), negrita);
            cursor.insertText(QStringLiteral(" en las líneas: "), sin_etiqueta);
            numeros.clear();
            for (std::size_t k = 0; k < resultados[i].lineas.size(); ++k) {
                if (k > 0)
                    numeros += QStringLiteral(", ");
                numeros += QString::number(resultados[i].lineas[k]);
            }
            // A file whose rewrite failed still holds the text; the note keeps it from passing
            // for one that was replaced.
            const std::string_view motivo = motivo_sin_reemplazo(resultados[i].reescritura);
            if (motivo.empty()) {
                numeros += QStringLiteral("\n\n");
                cursor.insertText(numeros, verde);
            } else {
                cursor.insertText(numeros, verde);
                const QString razon = QString::fromUtf8(motivo.data(), static_cast<qsizetype>(motivo.size()));
                cursor.insertText(QStringLiteral(" — no se reemplazó: ") + razon + QStringLiteral("\n\n"), rojo);
            }
        }
    }
    cursor.endEditBlock();
    txt_reporte->setReadOnly(true);
    txt_reporte->moveCursor(QTextCursor::Start);

    // The scroll range is known only once the new rows are laid out.
    for (int vuelta = 0; vuelta < 3; ++vuelta)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scroll_frame->verticalScrollBar()->setValue(scroll_frame->verticalScrollBar()->maximum());
}
