// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "accesibilidad.h"

#include "vista_reporte.h"

#include <algorithm>
#include <utility>

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBoundaryFinder>

using Tramo = std::pair<qsizetype, qsizetype>;

// The report as a screen reader reads it: the text Ctrl+A copies, by offsets in it. Rows are the
// rows on screen, as a text box gives them, so that a paragraph of a million numbers is never
// read out whole as one line.
class AccesibleReporte : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is that of an editable text box; `state` adds that it is read-only.
    explicit AccesibleReporte(VistaReporte* vista) : QAccessibleWidget(vista, QAccessible::EditableText) {}

    // The caller gets a `void*` and reads it as the text interface, so the cast to that base must
    // come first: with two bases, its address inside the object is not the object's own.
    void* interface_cast(QAccessible::InterfaceType tipo) override
    {
        if (tipo == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(tipo);
    }

    QAccessible::State state() const override
    {
        QAccessible::State estado = QAccessibleWidget::state();
        estado.readOnly = true;
        estado.multiLine = true;
        estado.selectableText = true;
        return estado;
    }

    // Gives the lower offset first whichever way the selection was made: with the anchor at 30 and
    // the cursor at 12 it answers 12 and 30. Both stay 0 when there is no selection or the index
    // is not 0.
    void selection(int indice, int* desde, int* hasta) const override
    {
        *desde = *hasta = 0;
        if (indice != 0 || selectionCount() == 0)
            return;
        *desde = static_cast<int>(vista()->desplazamiento(std::min(vista()->ancla, vista()->cursor)));
        *hasta = static_cast<int>(vista()->desplazamiento(std::max(vista()->ancla, vista()->cursor)));
    }
    int selectionCount() const override { return vista()->ancla != vista()->cursor ? 1 : 0; }
    // One selection at most, as in any text box: a new one takes the place of the old.
    void addSelection(int desde, int hasta) override { setSelection(0, desde, hasta); }
    // Moving the cursor to where it already stands, without keeping the anchor, is what ends the
    // selection; the cursor's place does not change.
    void removeSelection(int indice) override
    {
        if (indice == 0)
            vista()->mover_cursor(vista()->cursor, false);
    }
    void setSelection(int indice, int desde, int hasta) override
    {
        if (indice != 0)
            return;
        // The anchor goes first, since the move that follows is told to keep it. The cursor ends
        // at `hasta`, so a later `cursorPosition` gives the end of the selection.
        vista()->ancla = vista()->posicion_de(desde);
        vista()->mover_cursor(vista()->posicion_de(hasta), true);
    }

    int cursorPosition() const override { return static_cast<int>(vista()->desplazamiento(vista()->cursor)); }
    void setCursorPosition(int posicion) override { vista()->mover_cursor(vista()->posicion_de(posicion), false); }

    // Both bases have a text(): the widget's name and description stay the widget's.
    QString text(QAccessible::Text tipo) const override { return QAccessibleWidget::text(tipo); }
    QString text(int desde, int hasta) const override
    {
        const QString& t = vista()->texto();
        // `desde` is clamped first because it is the lower bound for `hasta`. In a text of 10,
        // (-1, 50) becomes 0 to 10, and (8, 3) becomes an empty piece at 8.
        desde = std::clamp<int>(desde, 0, static_cast<int>(t.size()));
        hasta = std::clamp<int>(hasta, desde, static_cast<int>(t.size()));
        return t.mid(desde, hasta - desde);
    }
    // The last of `inicios` lies one past the text's end, as if a final "\n" followed: "ab\ncd"
    // has starts 0, 3 and 6, and 5 characters.
    int characterCount() const override { return static_cast<int>(vista()->inicios().back() - 1); }

    QString textAtOffset(int posicion, QAccessible::TextBoundaryType tipo, int* desde, int* hasta) const override
    {
        return devolver(tramo(posicion, tipo), desde, hasta);
    }
    QString textBeforeOffset(int posicion, QAccessible::TextBoundaryType tipo, int* desde, int* hasta) const override
    {
        const Tramo aqui = tramo(posicion, tipo);
        // A piece that starts at 0 has none before it. Otherwise the offset just before its start
        // lies in the previous piece: in "ab\ncd", offset 4 is in paragraph 3 to 5, and offset 2,
        // the "\n", leads to 0 to 3.
        if (aqui.first <= 0)
            return devolver({-1, -1}, desde, hasta);
        return devolver(tramo(static_cast<int>(aqui.first) - 1, tipo), desde, hasta);
    }
    QString textAfterOffset(int posicion, QAccessible::TextBoundaryType tipo, int* desde, int* hasta) const override
    {
        const Tramo aqui = tramo(posicion, tipo);
        // Ends are exclusive, so a piece's end is the first offset of the next one. An empty piece
        // would lead back to itself, so it counts as having none after it.
        if (aqui.second >= characterCount() || aqui.second == aqui.first)
            return devolver({-1, -1}, desde, hasta);
        return devolver(tramo(static_cast<int>(aqui.second), tipo), desde, hasta);
    }

    QRect characterRect(int posicion) const override
    {
        VistaReporte* v = vista();
        const VistaReporte::Posicion p = v->posicion_de(posicion);
        const std::size_t f = v->fila_de(p);
        const qreal x = v->x_de(f, p);
        const Tramo caracter = tramo(posicion, QAccessible::CharBoundary);
        const VistaReporte::Posicion fin = v->posicion_de(caracter.second);
        // A "\n" ends in the next paragraph and the end of the text holds no character, so neither
        // has a width to measure: both get 1.
        const qreal ancho = fin.parrafo == p.parrafo && fin.columna > p.columna ? v->x_de(f, fin) - x : 1;
        const int alto = v->alto_de_fila();
        // Worked out in 64 bits, as rows times height can pass an int in a long report. With rows
        // 20 high and the bar at 50, row 3 is 10 below the margin.
        const qint64 y = VistaReporte::margen + static_cast<qint64>(f) * alto - v->verticalScrollBar()->value();
        // Half the int range leaves room for `mapToGlobal` to add the window's position without
        // overflowing.
        const QPoint origen = v->viewport()->mapToGlobal(
            QPoint(VistaReporte::margen + static_cast<int>(x), static_cast<int>(std::clamp<qint64>(y, INT32_MIN / 2, INT32_MAX / 2))));
        return QRect(origen, QSize(std::max(1, static_cast<int>(ancho)), alto));
    }
    int offsetAtPoint(const QPoint& punto) const override
    {
        VistaReporte* v = vista();
        const QPoint local = v->viewport()->mapFromGlobal(punto);
        if (!v->viewport()->rect().contains(local))
            return -1;
        return static_cast<int>(v->desplazamiento(v->posicion_en(local)));
    }
    void scrollToSubstring(int desde, int) override { vista()->mostrar_fila(vista()->fila_de(vista()->posicion_de(desde))); }
    // Colours and weights are not told: each says nothing the words do not.
    QString attributes(int, int* desde, int* hasta) const override
    {
        *desde = 0;
        *hasta = characterCount();
        return {};
    }

private:
    VistaReporte* vista() const { return static_cast<VistaReporte*>(widget()); }

    QString devolver(Tramo t, int* desde, int* hasta) const
    {
        *desde = static_cast<int>(t.first);
        *hasta = static_cast<int>(t.second);
        // A negative start marks that there is no such piece: the offsets go out as -1 and the
        // text is null.
        return t.first < 0 ? QString() : vista()->texto().mid(t.first, t.second - t.first);
    }

    // The piece of `tipo` that holds `posicion`; at the very end, an empty one there.
    Tramo tramo(int posicion, QAccessible::TextBoundaryType tipo) const
    {
        VistaReporte* v = vista();
        const QString& t = v->texto();
        const qsizetype n = t.size();
        const qsizetype en = std::clamp<qsizetype>(posicion, 0, n);
        const std::vector<qsizetype>& inicios = v->inicios();
        const VistaReporte::Posicion p = v->posicion_de(en);
        // A paragraph's piece takes in its "\n"; the last has none, so its end is cut to the
        // text's: in "ab\ncd" they are 0 to 3 and 3 to 5.
        const Tramo parrafo{inicios[p.parrafo], std::min(n, inicios[p.parrafo + 1])};
        switch (tipo) {
        case QAccessible::CharBoundary: {
            if (en == n)
                return {n, n};
            // An offset in the middle of a surrogate pair steps back to its first half, so for a
            // pair at 4 and 5 both offsets give 4 to 6.
            const qsizetype a = en > 0 && t[en].isLowSurrogate() && t[en - 1].isHighSurrogate() ? en - 1 : en;
            return {a, a + (a + 1 < n && t[a].isHighSurrogate() && t[a + 1].isLowSurrogate() ? 2 : 1)};
        }
        case QAccessible::WordBoundary:
            return en == n ? Tramo{n, n} : tramo_de_finder(t, en, QTextBoundaryFinder::Word, parrafo);
        case QAccessible::SentenceBoundary:
            return en == n ? Tramo{n, n} : tramo_de_finder(t, en, QTextBoundaryFinder::Sentence, parrafo);
        case QAccessible::LineBoundary: {
            // From the row's start to the next row's, the "\n" with the paragraph's last row.
            const std::size_t f = v->fila_de(p);
            // The row after `f` must be laid out before the test below; if it were missing, a row
            // in mid-paragraph would pass for the last and run to the paragraph's end.
            v->asegurar_filas(f + 2);
            const auto& filas = v->filas;
            const qsizetype inicio = v->desplazamiento({filas[f].parrafo, filas[f].columna});
            if (f + 1 < filas.size() && filas[f + 1].parrafo == filas[f].parrafo)
                return {inicio, v->desplazamiento({filas[f + 1].parrafo, filas[f + 1].columna})};
            return {inicio, parrafo.second};
        }
        case QAccessible::ParagraphBoundary:
            return parrafo;
        default:
            return {0, n};
        }
    }

    // Words and sentences as Qt finds them, looked for near `en` only, within its paragraph: a
    // paragraph can hold a million numbers.
    static Tramo tramo_de_finder(const QString& t, qsizetype en, QTextBoundaryFinder::BoundaryType tipo, Tramo parrafo)
    {
        constexpr qsizetype alcance = 2048;
        const qsizetype desde = std::max(parrafo.first, en - alcance);
        const qsizetype hasta = std::min(parrafo.second, en + alcance);
        // The finder reads the text in place and counts from `desde`. For offset 5000 in a long
        // paragraph the window is 2952 to 7048, and the finder's 2048 is 5000.
        QTextBoundaryFinder buscador(tipo, t.constData() + desde, hasta - desde);
        buscador.setPosition(en - desde);
        // At a boundary the piece starts right there; asking for the previous one would give the
        // piece before.
        const qsizetype a = buscador.isAtBoundary() ? en - desde : buscador.toPreviousBoundary();
        // The search backwards may have moved the finder, so it is put back before looking
        // forwards.
        buscador.setPosition(en - desde);
        const qsizetype b = buscador.toNextBoundary();
        // The finder answers -1 when it finds no boundary; the window's own edges then stand in.
        return {desde + std::max<qsizetype>(a, 0), b < 0 ? hasta : desde + b};
    }
};

namespace {

// Qt asks with a class name and takes ownership of the interface returned; null leaves other
// classes to other factories.
QAccessibleInterface* fabrica(const QString& clase, QObject* objeto)
{
    if (clase == QLatin1String("VistaReporte"))
        return new AccesibleReporte(static_cast<VistaReporte*>(objeto));
    return nullptr;
}

} // namespace

void instalar_accesibilidad()
{
    // A static local is initialised once, so later calls install nothing more.
    static const bool instalada = [] {
        QAccessible::installFactory(fabrica);
        return true;
    }();
    (void)instalada;
}
