// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vista_reporte.h"

#include "estilo.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// The space around the text, as in a text box.
constexpr int margen = 4;

// Zero counts as one digit, just as QString::number(0) writes "0". For 305 the loop goes 305, 30,
// 3 and returns 3. largo_de and seguir_colocando count columns with this instead of building the
// strings, so it must agree with what QString::number writes.
int cifras(std::uint64_t n)
{
    int c = 1;
    while (n >= 10) {
        n /= 10;
        ++c;
    }
    return c;
}

// The length and make-up of this text are also built into other sums: seguir_colocando and
// largo_de add 2 columns for it, and the widths are those of one comma and one space. A different
// separator needs all of those changed with it, or clicks and selections land on the wrong
// characters.
QString separador() { return QStringLiteral(", "); }

} // namespace

QFont VistaReporte::fuente(Estilo estilo)
{
    // Without kerning, a run is as wide as its characters: rows are laid out, drawn and hit by
    // the same sums.
    QFont f = estilo::fuente(estilo::px_reporte, estilo != Estilo::texto && estilo != Estilo::gris);
    f.setKerning(false);
    return f;
}

QColor VistaReporte::color(Estilo estilo)
{
    // Styles with no case of their own, negrita among them, take the plain text colour.
    switch (estilo) {
    case Estilo::verde:
        return QColor(QString::fromLatin1(estilo::verde_reporte));
    case Estilo::rojo:
        return QColor(QString::fromLatin1(estilo::rojo_reporte));
    case Estilo::gris:
        return QColor(QString::fromLatin1(estilo::gris_reporte));
    default:
        return QColor(QString::fromLatin1(estilo::texto));
    }
}

VistaReporte::VistaReporte(QWidget* padre) : QAbstractScrollArea(padre)
{
    // Rows are wrapped to the viewport's width, so there is nothing to scroll sideways to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    // A click selects in it; Tab goes past it, from the last control of the form to the first.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QStringLiteral("Coincidencias encontradas"));
    // A negative width marks a character not yet measured; zero would not do, since a character
    // can really have no width.
    for (auto& latinos : anchos_latinos)
        latinos.fill(-1);
    colocar_despues = new QTimer(this);
    // With an interval of zero the timer fires whenever the event loop has dealt with its pending
    // events, so layout goes on between clicks and repaints.
    colocar_despues->setInterval(0);
    connect(colocar_despues, &QTimer::timeout, this, &VistaReporte::seguir_colocando_un_poco);
    // Numbers are measured in verde because anadir_lineas gives its pieces that style. The two
    // must stay the same, or number rows would break at widths other than those drawn.
    const QFontMetricsF numeros(fuente(Estilo::verde));
    for (int d = 0; d < 10; ++d)
        ancho_digito[d] = numeros.horizontalAdvance(QChar(u'0' + d));
    ancho_coma = numeros.horizontalAdvance(QLatin1Char(','));
    // When all ten digits are equally wide, a number's width is its digit count times one width,
    // and seguir_colocando need not take the number apart.
    cifras_iguales = std::all_of(std::begin(ancho_digito), std::end(ancho_digito), [&](qreal a) { return a == ancho_digito[0]; });
    ancho_espacio_numeros = numeros.horizontalAdvance(QLatin1Char(' '));
}

// Call this before anadir_lineas: pieces keep pointers into these results, and replacing them
// destroys the elements that earlier pieces point to. The returned reference is to the stored
// results, whose indices are the ones anadir_lineas takes.
const std::vector<Resultado>& VistaReporte::guardar(std::vector<Resultado> resultados)
{
    guardados = std::move(resultados);
    return guardados;
}

// Text goes on at the end of the last paragraph, and each newline opens another: "a\nb" adds "a"
// to the current paragraph and starts a new one with "b", while "\n" alone opens an empty one.
// Empty parts leave no piece behind. There must already be a paragraph, since back() is used
// unchecked.
void VistaReporte::anadir(const QString& texto, Estilo estilo)
{
    // No viewport has a width of -1, so the next colocar_filas cannot take the old rows for
    // current and lays everything out again.
    ancho_colocado = -1;
    if (!texto.contains(QLatin1Char('\n'))) {
        if (!texto.isEmpty())
            parrafos.back().piezas.push_back({texto, nullptr, estilo});
        return;
    }
    const QStringList partes = texto.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < partes.size(); ++i) {
        if (i > 0)
            parrafos.emplace_back();
        if (!partes[i].isEmpty())
            parrafos.back().piezas.push_back({partes[i], nullptr, estilo});
    }
}

// The piece holds a pointer to the numbers, not a copy or their text, so a list of millions costs
// one piece. An index out of range throws from at(). As in anadir, a paragraph must already exist.
void VistaReporte::anadir_lineas(std::size_t indice)
{
    parrafos.back().piezas.push_back({QString(), &guardados.at(indice).lineas, Estilo::verde});
    ancho_colocado = -1;
}

qreal VistaReporte::ancho_de(QStringView texto, Estilo estilo) const
{
    // The sum of the characters' advances, each measured once: shaping every name of a report of
    // forty thousand entries took longer than the pass. Rows are laid out and drawn by the same
    // sums, so the two always agree.
    QHash<char32_t, qreal>& medidas = anchos[static_cast<int>(estilo)];
    // Characters below 256 are looked up straight in an array; the rest go through the hash, keyed
    // by whole code point.
    std::array<qreal, 256>& latinos = anchos_latinos[static_cast<int>(estilo)];
    qreal ancho = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        char32_t c = texto[i].unicode();
        if (c < 256) {
            if (latinos[c] < 0)
                latinos[c] = QFontMetricsF(fuente(estilo)).horizontalAdvance(texto[i]);
            ancho += latinos[c];
            continue;
        }
        QString caracter(texto[i]);
        // A surrogate pair is one character on screen, so its two halves are measured together and
        // the index moves past both. A half without its partner is measured by itself.
        if (texto[i].isHighSurrogate() && i + 1 < texto.size() && texto[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(texto[i], texto[i + 1]);
            caracter += texto[++i];
        }
        auto visto = medidas.constFind(c);
        if (visto == medidas.cend())
            visto = medidas.insert(c, QFontMetricsF(fuente(estilo)).horizontalAdvance(caracter));
        ancho += *visto;
    }
    return ancho;
}

// All rows share one height, the taller of the plain and bold line spacings rounded up: 15.2 and
// 15.9 give 16. That is what lets a scroll position be turned into a row by a single division.
int VistaReporte::alto_de_fila() const
{
    return static_cast<int>(std::ceil(std::max(QFontMetricsF(fuente(Estilo::texto)).lineSpacing(),
                                               QFontMetricsF(fuente(Estilo::negrita)).lineSpacing())));
}

// Makes the rows match the current width, and does nothing when they already do. It lays out just
// enough to fill the viewport and leaves the rest to the timer, so the first drawing does not wait
// for the whole report.
void VistaReporte::colocar_filas()
{
    if (viewport()->width() == ancho_colocado)
        return;
    // Laid out as if the scroll bar showed: a long report makes it show, and is then laid out
    // once, not twice; a short one is laid out again without it, at little cost.
    const int sin_barra = viewport()->width() + (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0);
    const int con_barra = sin_barra - verticalScrollBar()->sizeHint().width();
    // The division drops a row that shows in part, hence the 1. With a viewport of 300 and rows of
    // 16 this is 19, and 20 rows are asked for below.
    const std::size_t en_pantalla = static_cast<std::size_t>(viewport()->height() / alto_de_fila()) + 1;
    empezar_a_colocar(con_barra);
    const bool todas = seguir_colocando(en_pantalla + 1);
    // The bar's width is given back to the text only when the whole report is laid out and fits
    // with both margins. If the bar takes no width, a second layout would give the same rows.
    if (todas && static_cast<qint64>(filas.size()) * alto_de_fila() + 2 * margen <= viewport()->height() &&
        sin_barra != con_barra) {
        empezar_a_colocar(sin_barra);
        seguir_colocando(SIZE_MAX);
    }
    // The bar shows or hides once the range is set; where that is not as foreseen, the width
    // differs from this one and the next drawing lays out again.
    ajustar_barra();
    if (!colocado.terminado)
        colocar_despues->start();
}

// Forgets the rows and the place reached, so the next seguir_colocando starts at the first
// paragraph. A timer already running needs no stopping: its next tick just goes on with the new
// layout.
void VistaReporte::empezar_a_colocar(int ancho)
{
    ancho_colocado = ancho;
    filas.clear();
    colocado = Colocado();
}

// Asks for a number of rows, not for a row's index: to use row f, ask for at least f + 1. A short
// report may end with fewer, so callers still have to check filas.size().
void VistaReporte::asegurar_filas(std::size_t cuantas)
{
    colocar_filas();
    if (filas.size() < cuantas && !colocado.terminado) {
        seguir_colocando(cuantas);
        ajustar_barra();
    }
}

void VistaReporte::seguir_colocando_un_poco()
{
    // A few milliseconds at a time, so that the window answers while a report of millions of
    // numbers is laid out behind what shows.
    if (seguir_colocando(filas.size() + 4096))
        colocar_despues->stop();
    // The range covers the rows laid out so far, so it grows with each tick until the layout ends.
    ajustar_barra();
}

// Rows break between tokens: a word with the spaces after it, or a number with the ", " after it.
// The spaces at a row's end may hang past it. Lays out from where it stopped until there are
// `hasta` rows, or all; true once all are.
bool VistaReporte::seguir_colocando(std::size_t hasta)
{
    // All progress lives in colocado, so returning false in the middle of a paragraph loses
    // nothing: the loops below have no starting values and pick up at the same token. The step
    // that moves to the next piece or paragraph is what resets the inner counters.
    Colocado& c = colocado;
    // At least 1, so that a viewport narrower than its margins still gives a positive width to
    // compare with.
    const qreal cabe = std::max(1, ancho_colocado - 2 * margen);
    for (; c.parrafo < parrafos.size(); ++c.parrafo, c.pieza = 0, c.empezado = false) {
        const auto parrafo = static_cast<std::uint32_t>(c.parrafo);
        // The paragraph's first row is added once; a call that resumes inside the paragraph finds
        // empezado set and skips this. An empty paragraph still gets its row, which shows as a
        // blank line.
        if (!c.empezado) {
            if (filas.size() >= hasta)
                return false;
            filas.push_back({parrafo, 0, 0, 0, {}});
            c = {c.parrafo, 0, 0, {}, 0, 0, 0, true, false};
        }
        const std::vector<Pieza>& piezas = parrafos[c.parrafo].piezas;
        for (; c.pieza < piezas.size(); ++c.pieza, c.caracter = 0, c.indice = 0) {
            const Pieza& pieza = piezas[c.pieza];
            if (pieza.lineas != nullptr) {
                // The one loop that may see millions: widths from the digits' own.
                const std::size_t cuantas = pieza.lineas->size();
                // The iterator walks alongside the index. It is set when the list is entered and
                // kept in colocado, so a later call goes on from the same number without stepping
                // through the earlier ones.
                if (c.indice == 0)
                    c.numero = pieza.lineas->begin();
                for (; c.indice < cuantas; ++c.numero, ++c.indice) {
                    // The limit is tested before a token is placed, never after a row is added, so
                    // the last row may still be filling when this returns. Its end is known only
                    // once the next row exists, which is why callers ask for one row more than
                    // they use.
                    if (filas.size() >= hasta)
                        return false;
                    std::uint64_t n = *c.numero;
                    const int digitos = cifras(n);
                    qreal visible = digitos * ancho_digito[0];
                    // Digits come off from the right, which is fine for a sum. This uses up n, so
                    // the digit count is taken before.
                    if (!cifras_iguales) {
                        visible = 0;
                        for (int i = 0; i < digitos; ++i, n /= 10)
                            visible += ancho_digito[n % 10];
                    }
                    const bool ultimo = c.indice + 1 == cuantas;
                    if (!ultimo)
                        visible += ancho_coma;
                    // A number moves down only if something already stands on the row. One wider
                    // than the whole row stays on its own row instead of opening empty rows. The
                    // space after the comma is not counted, so it may hang past the edge.
                    if (c.x > 0 && c.x + visible > cabe) {
                        // The row remembers the number's index and iterator as well as its column,
                        // so fichas_de_fila can start there directly.
                        filas.push_back({parrafo, c.pieza, c.indice, c.columna, c.numero});
                        c.x = 0;
                    }
                    c.x += ultimo ? visible : visible + ancho_espacio_numeros;
                    // Columns count characters of the paragraph's text: 305 in the middle of a
                    // list advances 5, for "305, ", and 3 when it is the last.
                    c.columna += static_cast<std::uint64_t>(ultimo ? digitos : digitos + 2);
                }
                continue;
            }
            const QString& t = pieza.texto;
            const qreal espacio = ancho_de(u" ", pieza.estilo);
            while (c.caracter < t.size()) {
                if (filas.size() >= hasta)
                    return false;
                const qsizetype i = c.caracter;
                // The token is the word from i to fin plus the spaces up to espacios. In "ab  cd"
                // the first has i 0, fin 2 and espacios 4. Spaces at the start of a piece make a
                // token with an empty word, so the loop still advances.
                qsizetype fin = i;
                while (fin < t.size() && t[fin] != QLatin1Char(' '))
                    ++fin;
                qsizetype espacios = fin;
                while (espacios < t.size() && t[espacios] == QLatin1Char(' '))
                    ++espacios;
                const qreal visible = ancho_de(QStringView(t).mid(i, fin - i), pieza.estilo);
                if (c.x > 0 && c.x + visible > cabe) {
                    filas.push_back({parrafo, c.pieza, static_cast<std::uint64_t>(i), c.columna, {}});
                    c.x = 0;
                }
                if (visible <= cabe) {
                    c.x += visible;
                } else {
                    // A word wider than a whole row (a long path) breaks between its characters.
                    for (qsizetype k = i; k < fin;) {
                        // A surrogate pair is never split between two rows.
                        const qsizetype largo = t[k].isHighSurrogate() && k + 1 < fin ? 2 : 1;
                        const qreal ancho_caracter = ancho_de(QStringView(t).mid(k, largo), pieza.estilo);
                        if (c.x > 0 && c.x + ancho_caracter > cabe) {
                            // c.columna still stands at the start of the word here, so the row's
                            // column is that plus the characters of the word already placed.
                            filas.push_back({parrafo, c.pieza, static_cast<std::uint64_t>(k), c.columna + std::uint64_t(k - i), {}});
                            c.x = 0;
                        }
                        c.x += ancho_caracter;
                        k += largo;
                    }
                }
                c.x += qreal(espacios - fin) * espacio;
                c.columna += static_cast<std::uint64_t>(espacios - i);
                c.caracter = espacios;
            }
        }
    }
    c.terminado = true;
    return true;
}

// The sum is done in 64 bits because rows times height can pass what an int holds; the range is
// then cut to INT32_MAX. With 100 rows of 16 and a viewport of 400, the maximum is 1600 + 8 - 400
// = 1208.
void VistaReporte::ajustar_barra()
{
    const int alto = alto_de_fila();
    const qint64 total = static_cast<qint64>(filas.size()) * alto + 2 * margen;
    verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<qint64>(total - viewport()->height(), 0, INT32_MAX)));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(alto);
}

// Cuts a row into pieces of text ready to draw, each with its style, its column in the paragraph
// and its left edge measured from the margin. Numbers give one each, separator included; text
// gives one per piece. Drawing and clicking both use these, so they agree on where characters are.
std::vector<VistaReporte::Ficha> VistaReporte::fichas_de_fila(std::size_t f) const
{
    std::vector<Ficha> fichas;
    const Fila& fila = filas[f];
    const bool hay_siguiente = f + 1 < filas.size() && filas[f + 1].parrafo == fila.parrafo;
    // The row ends at the column where the next one starts. With no next row in the paragraph it
    // runs to the paragraph's end, so unless f is the report's last row, row f + 1 must be laid
    // out before calling this.
    const std::uint64_t hasta = hay_siguiente ? filas[f + 1].columna : UINT64_MAX;
    const Parrafo& parrafo = parrafos[fila.parrafo];
    // The row's first token is found from where the row starts, not from the paragraph's start:
    // a paragraph of a million numbers is never walked to draw its last row.
    qreal x = 0;
    std::uint64_t columna = fila.columna;
    for (std::uint32_t k = fila.pieza; k < parrafo.piezas.size() && columna < hasta; ++k) {
        const Pieza& pieza = parrafo.piezas[k];
        if (pieza.lineas != nullptr) {
            // The saved iterator is valid only for a row that starts partway into this list. A row
            // that starts at its first number, or a list reached from an earlier piece, begins at
            // the front.
            auto it = k == fila.pieza && fila.desde > 0 ? fila.numero : pieza.lineas->begin();
            std::uint64_t indice = k == fila.pieza ? fila.desde : 0;
            for (; it != pieza.lineas->end() && columna < hasta; ++it, ++indice) {
                const bool ultimo = indice + 1 == pieza.lineas->size();
                QString t = QString::number(*it);
                if (!ultimo)
                    t += separador();
                qreal ancho = 0;
                // A number with its separator holds nothing but digits, a comma and a space, so
                // these are the same widths seguir_colocando added up.
                for (const QChar c : t)
                    ancho += c.isDigit() ? ancho_digito[c.unicode() - u'0'] : c == QLatin1Char(',') ? ancho_coma : ancho_espacio_numeros;
                fichas.push_back({t, pieza.estilo, columna, x, ancho});
                x += ancho;
                columna += static_cast<std::uint64_t>(t.size());
            }
            continue;
        }
        const qsizetype desde = k == fila.pieza ? static_cast<qsizetype>(fila.desde) : 0;
        // Whichever is shorter: the rest of the piece or the rest of the row. For a piece of 10
        // characters entered at 4, in a row from column 4 to 7, that is min(6, 3) = 3.
        const qsizetype largo = static_cast<qsizetype>(std::min<std::uint64_t>(
            static_cast<std::uint64_t>(pieza.texto.size() - desde), hasta - columna));
        const QString t = pieza.texto.mid(desde, largo);
        const qreal ancho = ancho_de(t, pieza.estilo);
        fichas.push_back({t, pieza.estilo, columna, x, ancho});
        x += ancho;
        columna += static_cast<std::uint64_t>(largo);
    }
    return fichas;
}

// An index into this string is the columna of a Posicion, so it must write exactly the characters
// that seguir_colocando counts and fichas_de_fila shows.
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

// Gives the length of texto_de without building it. Each number counts its digits and a separator,
// and the last separator is taken off again: 7, 12 and 305 give 3 + 4 + 5 - 2 = 10. An empty list
// adds nothing, hence the test before subtracting.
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
        if (!pieza.lineas->empty())
            largo -= 2;
    }
    return largo;
}

// Newlines go between paragraphs only; where a row wraps on screen leaves no trace in the text.
QString VistaReporte::texto() const
{
    QStringList todos;
    for (std::size_t p = 0; p < parrafos.size(); ++p)
        todos << texto_de(p);
    return todos.join(QLatin1Char('\n'));
}

// A list of numbers comes out as one fragment, already joined, and an empty list as an empty
// string. Nothing marks where one paragraph ends and the next begins.
QList<std::pair<QString, VistaReporte::Estilo>> VistaReporte::fragmentos() const
{
    QList<std::pair<QString, Estilo>> todos;
    for (const Parrafo& parrafo : parrafos)
        for (const Pieza& pieza : parrafo.piezas) {
            if (pieza.lineas == nullptr) {
                todos.append({pieza.texto, pieza.estilo});
                continue;
            }
            QStringList numeros;
            for (const std::uint64_t n : *pieza.lineas)
                numeros << QString::number(n);
            todos.append({numeros.join(separador()), pieza.estilo});
        }
    return todos;
}

QString VistaReporte::texto_seleccionado() const
{
    // The anchor can lie after the cursor when the mouse was dragged backwards, so the two are put
    // in order first.
    const Posicion desde = std::min(ancla, cursor), hasta = std::max(ancla, cursor);
    if (desde == hasta)
        return {};
    QStringList partes;
    // From column 3 of paragraph 0 to column 4 of paragraph 2, this takes paragraph 0 from its
    // fourth character, all of paragraph 1 and the first four characters of paragraph 2.
    for (std::size_t p = desde.parrafo; p <= hasta.parrafo && p < parrafos.size(); ++p) {
        const QString t = texto_de(p);
        const qsizetype inicio = p == desde.parrafo ? static_cast<qsizetype>(desde.columna) : 0;
        const qsizetype fin = p == hasta.parrafo ? static_cast<qsizetype>(hasta.columna) : t.size();
        partes << t.mid(inicio, fin - inicio);
    }
    return partes.join(QLatin1Char('\n'));
}

// Works on paragraphs, not rows, so it need not wait for the layout to finish. There must be at
// least one paragraph, or the subtraction wraps around.
void VistaReporte::seleccionar_todo()
{
    ancla = {};
    cursor = {parrafos.size() - 1, largo_de(parrafos.size() - 1)};
    viewport()->update();
}

void VistaReporte::copiar() const
{
    const QString t = texto_seleccionado();
    // With nothing selected, the clipboard keeps what it had.
    if (!t.isEmpty())
        QApplication::clipboard()->setText(t);
}

// Turns a point of the viewport into a paragraph and column, for clicks and drags. It may lay out
// more rows on the way. Points outside the text give the nearest end: above it the start of the
// report, below it the end.
VistaReporte::Posicion VistaReporte::posicion_en(const QPoint& punto)
{
    // Measured from the top of the first row, whatever the scrolling. A point at 50 with the bar
    // at 100 gives 146, which with rows of 16 is row 9.
    const qint64 y = punto.y() + verticalScrollBar()->value() - margen;
    const std::size_t f = static_cast<std::size_t>(std::max<qint64>(0, y) / alto_de_fila());
    // The row's end is where the next one starts.
    asegurar_filas(f + 2);
    if (filas.empty())
        return {};
    if (y < 0)
        return {filas.front().parrafo, 0};
    if (f >= filas.size())
        return {parrafos.size() - 1, largo_de(parrafos.size() - 1)};
    const qreal x = punto.x() - margen;
    const std::vector<Ficha> fichas = fichas_de_fila(f);
    for (const Ficha& ficha : fichas) {
        if (x >= ficha.x + ficha.ancho)
            continue;
        // The character whose middle is past the point.
        qreal borde = ficha.x;
        for (qsizetype i = 0; i < ficha.texto.size();) {
            const qsizetype largo = ficha.texto[i].isHighSurrogate() && i + 1 < ficha.texto.size() ? 2 : 1;
            const qreal ancho = ancho_de(QStringView(ficha.texto).mid(i, largo), ficha.estilo);
            // With characters 8 wide, a point at 3 falls before the first and one at 5 before the
            // second. A point left of the text also stops here, at the row's first character.
            if (x < borde + ancho / 2)
                return {filas[f].parrafo, ficha.columna + static_cast<std::uint64_t>(i)};
            borde += ancho;
            i += largo;
        }
        // Past the middle of the last character, the position is the one after it.
        return {filas[f].parrafo, ficha.columna + static_cast<std::uint64_t>(ficha.texto.size())};
    }
    // The row of an empty paragraph has nothing to draw, but it can still hold the cursor.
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

void VistaReporte::paintEvent(QPaintEvent*)
{
    const int alto = alto_de_fila();
    const int arriba = verticalScrollBar()->value();
    // Rows above the viewport are skipped by division, so drawing costs the same at the end of a
    // long report as at its start.
    const std::size_t primera = static_cast<std::size_t>(std::max(0, arriba - margen) / alto);
    // Counts the rows that show, partly shown ones included, and the one after them, whose start
    // marks where the last drawn row ends.
    asegurar_filas(primera + static_cast<std::size_t>(viewport()->height() / alto) + 3);
    QPainter pintor(viewport());
    const Posicion desde = std::min(ancla, cursor), hasta = std::max(ancla, cursor);
    const QColor fondo_seleccion = palette().color(QPalette::Highlight);
    const QColor texto_seleccion = palette().color(QPalette::HighlightedText);
    for (std::size_t f = primera; f < filas.size(); ++f) {
        const int y = margen + static_cast<int>(f) * alto - arriba;
        if (y > viewport()->height())
            break;
        const std::size_t p = filas[f].parrafo;
        // In a paragraph wholly inside the selection the limits stay at 0 and UINT64_MAX; only the
        // first and last paragraphs of the selection narrow them.
        const bool en_seleccion = desde != hasta && p >= desde.parrafo && p <= hasta.parrafo;
        const std::uint64_t sel_desde = en_seleccion && p == desde.parrafo ? desde.columna : 0;
        const std::uint64_t sel_hasta = en_seleccion && p == hasta.parrafo ? hasta.columna : UINT64_MAX;
        for (const Ficha& ficha : fichas_de_fila(f)) {
            const QRectF caja(margen + ficha.x, y, ficha.ancho, alto);
            pintor.setFont(fuente(ficha.estilo));
            const std::uint64_t fin = ficha.columna + static_cast<std::uint64_t>(ficha.texto.size());
            // Both ranges leave out their end, so a selection that stops where this text starts
            // does not touch it.
            if (!en_seleccion || sel_hasta <= ficha.columna || sel_desde >= fin) {
                pintor.setPen(color(ficha.estilo));
                pintor.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, ficha.texto);
                continue;
            }
            // Selected in part or whole: the selected characters in the theme's highlight.
            const qsizetype a = static_cast<qsizetype>(std::max(sel_desde, ficha.columna) - ficha.columna);
            const qsizetype b = static_cast<qsizetype>(std::min(sel_hasta, fin) - ficha.columna);
            const qreal xa = caja.left() + ancho_de(ficha.texto.left(a), ficha.estilo);
            const qreal xb = caja.left() + ancho_de(ficha.texto.left(b), ficha.estilo);
            const QRectF marcada(xa, y, xb - xa, alto);
            pintor.setPen(color(ficha.estilo));
            pintor.save();
            // The whole text is drawn twice from the same box, first clipped to what lies outside
            // the selection and then to the selection itself. Its characters therefore keep their
            // places as the selection moves, and one cut by the edge shows both colours. Each save
            // and restore keeps the clip from reaching the next text.
            pintor.setClipRegion(QRegion(caja.toAlignedRect()).subtracted(QRegion(marcada.toAlignedRect())));
            pintor.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, ficha.texto);
            pintor.restore();
            pintor.fillRect(marcada, fondo_seleccion);
            pintor.save();
            pintor.setClipRect(marcada);
            pintor.setPen(texto_seleccion);
            pintor.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, ficha.texto);
            pintor.restore();
        }
    }
}

void VistaReporte::resizeEvent(QResizeEvent* evento)
{
    QAbstractScrollArea::resizeEvent(evento);
    // A new width is laid out when next drawn: a window settling into its size resizes the box
    // several times. A new height only changes how much shows.
    if (viewport()->width() == ancho_colocado)
        ajustar_barra();
    viewport()->update();
}

void VistaReporte::changeEvent(QEvent* evento)
{
    QAbstractScrollArea::changeEvent(evento);
    // The row height and the scroll bar's width that the layout used may no longer hold, so the
    // next colocar_filas starts over.
    if (evento->type() == QEvent::FontChange || evento->type() == QEvent::StyleChange)
        ancho_colocado = -1;
}

void VistaReporte::mousePressEvent(QMouseEvent* evento)
{
    if (evento->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(evento);
        return;
    }
    cursor = posicion_en(evento->position().toPoint());
    // With Shift held the anchor stays where it was and the selection stretches to the click;
    // otherwise both ends meet and the old selection is gone.
    if (!(evento->modifiers() & Qt::ShiftModifier))
        ancla = cursor;
    viewport()->update();
}

void VistaReporte::mouseMoveEvent(QMouseEvent* evento)
{
    // Moves report the buttons held in buttons(); button() names none for them.
    if (!(evento->buttons() & Qt::LeftButton))
        return;
    // Dragged past the box, the text comes up to meet the pointer.
    const QPoint punto = evento->position().toPoint();
    // Scroll first: posicion_en reads the bar's value, so the cursor lands on the row that has
    // just come into view. Each move event scrolls one row.
    if (punto.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (punto.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    cursor = posicion_en(punto);
    viewport()->update();
}

void VistaReporte::mouseDoubleClickEvent(QMouseEvent* evento)
{
    if (evento->button() != Qt::LeftButton)
        return;
    // The word under the pointer (a name, a number), from its row alone: a paragraph can hold a
    // million numbers.
    const Posicion en = posicion_en(evento->position().toPoint());
    // The row is worked out again because a Posicion does not say it: the column where a row wraps
    // is both the end of one row and the start of the next.
    const auto f = static_cast<std::size_t>(std::max<qint64>(
        0, (evento->position().toPoint().y() + verticalScrollBar()->value() - margen) / alto_de_fila()));
    if (f >= filas.size() || filas[f].parrafo != en.parrafo)
        return;
    QString fila;
    for (const Ficha& ficha : fichas_de_fila(f))
        fila += ficha.texto;
    const std::uint64_t inicio = filas[f].columna;
    qsizetype a = static_cast<qsizetype>(en.columna - inicio), b = a;
    // Spaces and commas end a word. In "7, 12, 305" a double click at column 4 spreads to columns
    // 3 to 5 and selects 12 without its comma. Where no word touches the point, a and b stay equal
    // and the selection is left empty.
    auto de_palabra = [&](qsizetype i) { return i >= 0 && i < fila.size() && !fila[i].isSpace() && fila[i] != QLatin1Char(','); };
    while (de_palabra(a - 1))
        --a;
    while (de_palabra(b))
        ++b;
    ancla = {en.parrafo, inicio + static_cast<std::uint64_t>(a)};
    cursor = {en.parrafo, inicio + static_cast<std::uint64_t>(b)};
    viewport()->update();
}

void VistaReporte::keyPressEvent(QKeyEvent* evento)
{
    if (evento == QKeySequence::Copy) {
        copiar();
        return;
    }
    if (evento == QKeySequence::SelectAll) {
        seleccionar_todo();
        return;
    }
    QScrollBar* barra = verticalScrollBar();
    switch (evento->key()) {
    case Qt::Key_Up:
        barra->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return;
    case Qt::Key_Down:
        barra->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return;
    case Qt::Key_PageUp:
        barra->triggerAction(QAbstractSlider::SliderPageStepSub);
        return;
    case Qt::Key_PageDown:
        barra->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return;
    case Qt::Key_Home:
        barra->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        // The bar's maximum covers only the rows laid out so far, so the rest are laid out at
        // once, or End would stop short of the report's end.
        asegurar_filas(SIZE_MAX);
        barra->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(evento);
    }
}

void VistaReporte::contextMenuEvent(QContextMenuEvent* evento)
{
    // exec returns once the menu closes, so the menu can live on the stack. It is gone after that,
    // and it is keyPressEvent that answers the same two shortcuts.
    QMenu menu(this);
    QAction* copiar_accion = menu.addAction(QStringLiteral("Copiar"), this, &VistaReporte::copiar);
    copiar_accion->setShortcut(QKeySequence::Copy);
    copiar_accion->setEnabled(ancla != cursor);
    QAction* todo = menu.addAction(QStringLiteral("Seleccionar todo"), this, &VistaReporte::seleccionar_todo);
    todo->setShortcut(QKeySequence::SelectAll);
    menu.exec(evento->globalPos());
}
