// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vista_reporte.h"

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

// Turns places in the report into text and offsets, and points on the screen into places. A place
// is a paragraph and a UTF-16 column; the paragraph starts, summed from lengths alone, convert it
// to an offset in the joined text and back. The selection is whatever lies between anchor and
// caret, in either order, and is cut from that text. Pointer positions go through rows instead,
// laying out only as many as the point needs. The text and the starts are both cached, so each
// change to the report has to drop them together.
QString VistaReporte::texto_de(std::size_t p) const
{
    QString t;
    for (const Pieza& pieza : parrafos[p].piezas) {
        if (pieza.lineas == nullptr) {
            t += pieza.texto;
            continue;
        }
        bool primero = true;
        for (const std::uint64_t n : *pieza.lineas) {
            if (!primero)
                t += separador();
            t += QString::number(n);
            primero = false;
        }
    }
    return t;
}

// Must count exactly what `texto_de` writes, or every offset after this paragraph shifts. The
// numbers 7, 12 and 105 count 3 + 4 + 5 = 12, less 2 for the last one's missing separator: 10, as
// in "7, 12, 105".
std::uint64_t VistaReporte::largo_de(std::size_t p) const
{
    std::uint64_t largo = 0;
    for (const Pieza& pieza : parrafos[p].piezas) {
        if (pieza.lineas == nullptr) {
            largo += static_cast<std::uint64_t>(pieza.texto.size());
            continue;
        }
        for (const std::uint64_t n : *pieza.lineas)
            largo += static_cast<std::uint64_t>(cifras(n)) + 2;
        // An empty list added no separator, and taking 2 from an unsigned 0 would wrap round.
        if (!pieza.lineas->empty())
            largo -= 2;
    }
    return largo;
}

const std::vector<qsizetype>& VistaReporte::inicios() const
{
    // Empty means not worked out: once filled, the list holds at least its closing entry.
    if (inicios_guardados.empty()) {
        // One more than the paragraphs: the last is where a paragraph after the text would start.
        inicios_guardados.reserve(parrafos.size() + 1);
        qsizetype inicio = 0;
        for (std::size_t p = 0; p < parrafos.size(); ++p) {
            inicios_guardados.push_back(inicio);
            // The 1 is for the "\n". Paragraphs "ab", "" and "cde" start at 0, 3 and 4, and the
            // closing entry is 8, one more than the 7 characters of the text.
            inicio += static_cast<qsizetype>(largo_de(p)) + 1;
        }
        inicios_guardados.push_back(inicio);
    }
    return inicios_guardados;
}

const QString& VistaReporte::texto() const
{
    if (!texto_al_dia) {
        texto_guardado.clear();
        texto_guardado.reserve(std::max<qsizetype>(0, inicios().back() - 1));
        for (std::size_t p = 0; p < parrafos.size(); ++p) {
            if (p > 0)
                texto_guardado += QLatin1Char('\n');
            texto_guardado += texto_de(p);
        }
        texto_al_dia = true;
    }
    return texto_guardado;
}

qsizetype VistaReporte::desplazamiento(Posicion p) const
{
    const std::vector<qsizetype>& i = inicios();
    // The closing entry less one is the text's length, so no place gives an offset past the end.
    return std::min(i[p.parrafo] + static_cast<qsizetype>(p.columna), i.back() - 1);
}

VistaReporte::Posicion VistaReporte::posicion_de(qsizetype desplazamiento) const
{
    const std::vector<qsizetype>& i = inicios();
    desplazamiento = std::clamp<qsizetype>(desplazamiento, 0, i.back() - 1);
    // Finds the last paragraph starting at or before the offset. With starts 0, 3 and 4, offset 2
    // is the end of paragraph 0, just before its "\n", and offset 3 is column 0 of paragraph 1.
    const auto p = static_cast<std::size_t>(std::upper_bound(i.begin(), i.end() - 1, desplazamiento) - i.begin() - 1);
    return {p, static_cast<std::uint64_t>(desplazamiento - i[p])};
}

void VistaReporte::texto_cambiado()
{
    texto_al_dia = false;
    texto_guardado.clear();
    inicios_guardados.clear();
    // Told once, when the report is whole: it is made in many small runs.
    if (!anuncio_pendiente) {
        anuncio_pendiente = true;
        // Queued, so it runs once control is back in the event loop; the flag keeps further
        // changes until then from queueing it again.
        QMetaObject::invokeMethod(this, &VistaReporte::anunciar_texto, Qt::QueuedConnection);
    }
}

void VistaReporte::anunciar_texto()
{
    anuncio_pendiente = false;
    if (!QAccessible::isActive())
        return;
    // Sent as one replacement from offset 0, of the text last announced by the whole new one,
    // which is then kept for the next time.
    QAccessibleTextUpdateEvent cambio(this, 0, texto_anunciado, texto());
    QAccessible::updateAccessibility(&cambio);
    texto_anunciado = texto();
}

QString VistaReporte::texto_seleccionado() const
{
    const qsizetype desde = desplazamiento(std::min(ancla, cursor));
    return texto().mid(desde, desplazamiento(std::max(ancla, cursor)) - desde);
}

void VistaReporte::seleccionar_todo()
{
    ancla = {};
    // Set directly and not through `mover_cursor`, which would lay out every row up to the end and
    // scroll there.
    cursor = posicion_de(inicios().back() - 1);
    seleccion_cambiada();
}

void VistaReporte::copiar() const
{
    const QString t = texto_seleccionado();
    // With nothing selected the clipboard keeps what it had.
    if (!t.isEmpty())
        QApplication::clipboard()->setText(t);
}

VistaReporte::Posicion VistaReporte::posicion_en(const QPoint& punto)
{
    // From the viewport to the whole text: a point at 30 with the bar at 100 and a margin of 4 is
    // at 126, which with rows of 18 is row 7.
    const qint64 y = punto.y() + verticalScrollBar()->value() - margen;
    const std::size_t f = static_cast<std::size_t>(std::max<qint64>(0, y) / alto_de_fila());
    // The row's end is where the next one starts.
    asegurar_filas(f + 2);
    if (filas.empty())
        return {};
    if (y < 0)
        return {filas.front().parrafo, 0};
    // Fewer rows than asked for means that all are laid out, so the point is below the text and
    // stands for its end.
    if (f >= filas.size())
        return posicion_de(inicios().back() - 1);
    return posicion_en_fila(f, punto.x() - margen);
}

VistaReporte::Posicion VistaReporte::posicion_en_fila(std::size_t f, qreal x)
{
    asegurar_filas(f + 2);
    const std::vector<Ficha> fichas = fichas_de_fila(f);
    for (const Ficha& ficha : fichas) {
        if (x >= ficha.x + ficha.ancho)
            continue;
        // The character whose middle is past the point.
        qreal borde = ficha.x;
        for (qsizetype i = 0; i < ficha.texto.size();) {
            const qsizetype largo = ficha.texto[i].isHighSurrogate() && i + 1 < ficha.texto.size() ? 2 : 1;
            const qreal ancho = ancho_de(QStringView(ficha.texto).mid(i, largo), ficha.estilo);
            // A character from 20 to 30 puts the caret before it for an x of 24 and after it for
            // 26. A negative x, in the left margin, gives the row's first character.
            if (x < borde + ancho / 2)
                return {filas[f].parrafo, ficha.columna + static_cast<std::uint64_t>(i)};
            borde += ancho;
            i += largo;
        }
        return {filas[f].parrafo, ficha.columna + static_cast<std::uint64_t>(ficha.texto.size())};
    }
    // An empty paragraph has a row with nothing to draw; its only place is its start.
    if (fichas.empty())
        return {filas[f].parrafo, filas[f].columna};
    // Past the end of a row: at its end, before the spaces that hang there when it wraps.
    const Ficha& ultima = fichas.back();
    qsizetype n = ultima.texto.size();
    if (f + 1 < filas.size() && filas[f + 1].parrafo == filas[f].parrafo)
        while (n > 0 && ultima.texto[n - 1] == QLatin1Char(' '))
            --n;
    return {filas[f].parrafo, ultima.columna + static_cast<std::uint64_t>(n)};
}

void VistaReporte::seleccionar_palabra(const QPoint& punto)
{
    // The word under the pointer (a name, a number), from its row alone: a paragraph can hold a
    // million numbers.
    const Posicion en = posicion_en(punto);
    const auto f = static_cast<std::size_t>(
        std::max<qint64>(0, (punto.y() + verticalScrollBar()->value() - margen) / alto_de_fila()));
    // Below the last row there is no word to take, though `posicion_en` answers with the end of
    // the text.
    if (f >= filas.size() || filas[f].parrafo != en.parrafo)
        return;
    QString fila;
    for (const Ficha& ficha : fichas_de_fila(f))
        fila += ficha.texto;
    const std::uint64_t inicio = filas[f].columna;
    // The row's pieces follow one another without gaps, so a column less the row's first is an
    // index in `fila`.
    qsizetype a = static_cast<qsizetype>(en.columna - inicio), b = a;
    auto de_palabra = [&](qsizetype i) { return i >= 0 && i < fila.size() && !fila[i].isSpace() && fila[i] != QLatin1Char(','); };
    while (de_palabra(a - 1))
        --a;
    while (de_palabra(b))
        ++b;
    // In a row "12, 105, 7" starting at column 40, a place at index 5 widens to 4 and 7, which
    // selects columns 44 to 47: "105". A word broken across rows is taken only as far as this row
    // holds it.
    ancla = {en.parrafo, inicio + static_cast<std::uint64_t>(a)};
    cursor = {en.parrafo, inicio + static_cast<std::uint64_t>(b)};
    seleccion_cambiada();
}
