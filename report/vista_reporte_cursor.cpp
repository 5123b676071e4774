// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vista_reporte.h"

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// Rows are sorted by where they start; a place belongs to the last row that starts at or before it.
template <typename Filas, typename Posicion>
std::size_t ultima_que_empieza_antes(const Filas& filas, Posicion p)
{
    // A place that is itself a row's start belongs to that row, not to the end of the one before.
    // With rows starting at (0,0), (0,50) and (1,0), the place (0,50) makes the search stop at
    // index 2, and the answer is 1.
    const auto despues = std::upper_bound(filas.begin(), filas.end(), p, [](const Posicion& a, const auto& fila) {
        return a < Posicion{fila.parrafo, fila.columna};
    });
    return despues == filas.begin() ? 0 : static_cast<std::size_t>(despues - filas.begin() - 1);
}

} // namespace

// The count of rows stands for "not laid out yet", so callers compare the result with it before
// indexing. With no rows at all the 0 returned is that same count.
std::size_t VistaReporte::fila_dispuesta_de(Posicion p) const
{
    if (filas.empty())
        return 0;
    const Fila& ultima = filas.back();
    // Until laying out has finished, nothing tells where the last row ends: a place at or after
    // its start may still fall in a row to come.
    if (!dispuesto.terminado && Posicion{ultima.parrafo, ultima.columna} <= p)
        return filas.size();
    return ultima_que_empieza_antes(filas, p);
}

// Unlike the search above, this may do the work of laying out: 4096 rows more on each turn until
// the place is covered. A place near the end of a long report therefore costs the layout of nearly
// everything before it.
std::size_t VistaReporte::fila_de(Posicion p)
{
    disponer_filas();
    std::size_t f = fila_dispuesta_de(p);
    while (f >= filas.size() && !dispuesto.terminado) {
        asegurar_filas(filas.size() + 4096);
        f = fila_dispuesta_de(p);
    }
    return std::min(f, filas.empty() ? 0 : filas.size() - 1);
}

// The result is measured from the row's left edge, without the margin. `p` must not lie before the
// row's start, since the subtraction of columns is unsigned.
qreal VistaReporte::x_de(std::size_t f, Posicion p) const
{
    qreal x = 0;
    for (const Ficha& ficha : fichas_de_fila(f)) {
        const std::uint64_t fin = ficha.columna + static_cast<std::uint64_t>(ficha.texto.size());
        // A place on the border of two pieces is measured as the start of the second; only one
        // past the last piece gets the right edge kept in `x`.
        if (p.columna < fin)
            return ficha.x + ancho_de(QStringView(ficha.texto).left(static_cast<qsizetype>(p.columna - ficha.columna)),
                                      ficha.estilo);
        x = ficha.x + ficha.ancho;
    }
    return x;
}

void VistaReporte::dibujar_cursor(QPainter& pintor, int arriba)
{
    // Only among the rows laid out: a caret left at the end by Ctrl+A does not make a report of a
    // million numbers lay out whole to be drawn.
    const std::size_t f = fila_dispuesta_de(cursor);
    if (f >= filas.size())
        return;
    const int alto = alto_de_fila();
    // In 64 bits, because rows times height can pass what an int holds. The check that follows
    // leaves `y` near the viewport, so it can be narrowed for drawing.
    const qint64 y = margen + static_cast<qint64>(f) * alto - arriba;
    if (y + alto < 0 || y > viewport()->height())
        return;
    const int x = margen + static_cast<int>(x_de(f, cursor));
    pintor.fillRect(QRect(x, static_cast<int>(y), 1, alto), palette().color(QPalette::Text));
}

// Scrolls by the least that brings the row in, and not at all when it already shows. The bar
// clamps to its range, so the row has to be laid out and the range set beforehand.
void VistaReporte::mostrar_fila(std::size_t f)
{
    QScrollBar* barra = verticalScrollBar();
    const qint64 alto = alto_de_fila();
    // The first row scrolls to 0 rather than to its own top, so that the margin above it shows
    // too.
    const qint64 arriba = f == 0 ? 0 : margen + static_cast<qint64>(f) * alto;
    const qint64 abajo = margen + static_cast<qint64>(f + 1) * alto;
    if (arriba < barra->value())
        barra->setValue(static_cast<int>(std::min<qint64>(arriba, INT32_MAX)));
    else if (abajo > barra->value() + viewport()->height())
        barra->setValue(static_cast<int>(std::min<qint64>(abajo - viewport()->height(), INT32_MAX)));
}

void VistaReporte::mover_cursor(Posicion a, bool extender, bool vertical)
{
    cursor = a;
    if (!extender)
        ancla = cursor;
    // -1 means no column is being aimed at; the next Up or Down then measures it afresh from the
    // caret.
    if (!vertical)
        x_deseada = -1;
    // `fila_de` lays out as far as the caret first, which also widens the scroll range enough to
    // reach its row.
    mostrar_fila(fila_de(cursor));
    seleccion_cambiada();
}

void VistaReporte::mover_en_filas(qint64 cuantas, bool extender)
{
    const std::size_t f = fila_de(cursor);
    if (x_deseada < 0)
        x_deseada = x_de(f, cursor);
    const qint64 destino = std::max<qint64>(0, static_cast<qint64>(f) + cuantas);
    // One row beyond the target is asked for as well, because a row's end is known only from the
    // start of the next.
    asegurar_filas(static_cast<std::size_t>(destino) + 2);
    const std::size_t g = std::min(static_cast<std::size_t>(destino), filas.size() - 1);
    // Up from the first row or down from the last goes to its start or its end, as in a text box.
    Posicion a = posicion_en_fila(g, x_deseada);
    // This holds only when no row was crossed. Page Up from row 3 stops at row 0 under the aimed
    // x; pressed again there, it goes to the row's start.
    if (g == f && cuantas < 0)
        a = {filas[f].parrafo, filas[f].columna};
    else if (g == f && cuantas > 0)
        a = posicion_en_fila(g, UINT32_MAX);
    mover_cursor(a, extender, true);
}

bool VistaReporte::mover_con_tecla(const QKeyEvent* evento)
{
    const bool extender = evento->modifiers() & Qt::ShiftModifier;
    const bool del_todo = evento->modifiers() & Qt::ControlModifier;
    // One row less than fits, so that a row stays in view as context: 400 pixels with rows of 18
    // give 22 - 1 = 21. A box lower than two rows still moves by one.
    const qint64 por_pagina = std::max(1, viewport()->height() / alto_de_fila() - 1);
    // Left and Right step through offsets in the whole text, so the "\n" between paragraphs counts
    // as one step and needs no case of its own.
    const qsizetype aqui = desplazamiento(cursor);
    switch (evento->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // A character outside the first plane is two units, and the caret never stands between them.
        const QString& t = texto();
        qsizetype a = aqui;
        if (evento->key() == Qt::Key_Left && a > 0)
            a -= a > 1 && t[a - 1].isLowSurrogate() && t[a - 2].isHighSurrogate() ? 2 : 1;
        else if (evento->key() == Qt::Key_Right && a < t.size())
            a += a + 1 < t.size() && t[a].isHighSurrogate() && t[a + 1].isLowSurrogate() ? 2 : 1;
        // Called even where the offset did not change, at either end of the text: without Shift
        // that still drops the selection.
        mover_cursor(posicion_de(a), extender);
        return true;
    }
    case Qt::Key_Up:
        mover_en_filas(-1, extender);
        return true;
    case Qt::Key_Down:
        mover_en_filas(1, extender);
        return true;
    case Qt::Key_PageUp:
        mover_en_filas(-por_pagina, extender);
        return true;
    case Qt::Key_PageDown:
        mover_en_filas(por_pagina, extender);
        return true;
    case Qt::Key_Home: {
        if (del_todo) {
            mover_cursor({}, extender);
            return true;
        }
        const Fila& fila = filas[fila_de(cursor)];
        // Both values are copied into the place before the call, which may add rows and so move
        // the one `fila` refers to.
        mover_cursor({fila.parrafo, fila.columna}, extender);
        return true;
    }
    case Qt::Key_End:
        // The last start less one is the length of the text, so Ctrl+End goes to its end.
        // Otherwise UINT32_MAX serves as an x to the right of everything in the row.
        mover_cursor(del_todo ? posicion_de(inicios().back() - 1) : posicion_en_fila(fila_de(cursor), UINT32_MAX),
                     extender);
        return true;
    default:
        return false;
    }
}

void VistaReporte::seleccion_cambiada()
{
    viewport()->update();
    // Selecting is copying to the middle button, on the systems that have one.
    QClipboard* portapapeles = QApplication::clipboard();
    // A bare caret movement selects nothing, and must not replace what the middle button would
    // paste.
    if (ancla != cursor && portapapeles->supportsSelection())
        portapapeles->setText(texto_seleccionado(), QClipboard::Selection);
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent movido(this, static_cast<int>(desplazamiento(cursor)));
    QAccessible::updateAccessibility(&movido);
    // The caret stands before the anchor when selecting backwards, so the two are put in order for
    // the event.
    const qsizetype desde = desplazamiento(std::min(ancla, cursor)), hasta = desplazamiento(std::max(ancla, cursor));
    QAccessibleTextSelectionEvent seleccion(this, static_cast<int>(desde), static_cast<int>(hasta));
    QAccessible::updateAccessibility(&seleccion);
}
