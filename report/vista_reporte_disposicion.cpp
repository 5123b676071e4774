// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vista_reporte.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QFontMetricsF>
#include <QScrollBar>
#include <QTimer>

qreal VistaReporte::ancho_de(QStringView texto, Estilo estilo) const
{
    // The sum of the characters' advances, each measured once: shaping every name of a report of
    // forty thousand entries took longer than the pass. Rows are laid out and drawn by the same
    // sums, so the two always agree.
    QHash<char32_t, qreal>& medidas = anchos[static_cast<int>(estilo)];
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

int VistaReporte::alto_de_fila() const
{
    return static_cast<int>(std::ceil(std::max(QFontMetricsF(fuente(Estilo::texto)).lineSpacing(),
                                               QFontMetricsF(fuente(Estilo::negrita)).lineSpacing())));
}

void VistaReporte::disponer_filas()
{
    if (viewport()->width() == ancho_dispuesto)
        return;
    // Laid out as if the scroll bar showed: a long report makes it show, and is then laid out
    // once, not twice; a short one is laid out again without it, at little cost.
    const int sin_barra = viewport()->width() + (verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0);
    const int con_barra = sin_barra - verticalScrollBar()->sizeHint().width();
    const std::size_t en_pantalla = static_cast<std::size_t>(viewport()->height() / alto_de_fila()) + 1;
    const Lugar lugar = lugar_a_mantener();
    empezar_a_disponer(con_barra);
    const bool todas = seguir_disponiendo(en_pantalla + 1);
    if (todas && static_cast<qint64>(filas.size()) * alto_de_fila() + 2 * margen <= viewport()->height() &&
        sin_barra != con_barra) {
        empezar_a_disponer(sin_barra);
        seguir_disponiendo(SIZE_MAX);
    }
    // The bar shows or hides once the range is set; where that is not as foreseen, the width
    // differs from this one and the next drawing lays out again.
    ajustar_barra();
    volver_a(lugar);
    if (!dispuesto.terminado)
        disponer_despues->start();
}

VistaReporte::Lugar VistaReporte::lugar_a_mantener() const
{
    // Only a report already laid out and scrolled has a place to lose; one that grew is laid out
    // from its top.
    const int arriba = verticalScrollBar()->value();
    if (ancho_dispuesto < 0 || filas.empty() || arriba == 0)
        return {};
    const int alto = alto_de_fila();
    // The caret's row where the user reads at it, else the top row.
    const std::size_t del_cursor = fila_dispuesta_de(cursor);
    if (hasFocus() && del_cursor < filas.size()) {
        const qint64 y = margen + static_cast<qint64>(del_cursor) * alto - arriba;
        if (y >= 0 && y + alto <= viewport()->height())
            return {{filas[del_cursor].parrafo, filas[del_cursor].columna}, static_cast<int>(y), true};
    }
    // The top row is the one that shows at least half.
    std::size_t f = static_cast<std::size_t>(std::max(0, arriba - margen) / alto);
    if (margen + static_cast<qint64>(f) * alto - arriba + alto / 2 < 0)
        ++f;
    f = std::min(f, filas.size() - 1);
    return {{filas[f].parrafo, filas[f].columna}, static_cast<int>(margen + static_cast<qint64>(f) * alto - arriba), true};
}

void VistaReporte::volver_a(const Lugar& lugar)
{
    if (!lugar.valido)
        return;
    while (!dispuesto.terminado && fila_dispuesta_de(lugar.posicion) >= filas.size())
        seguir_disponiendo(filas.size() + 4096);
    ajustar_barra();
    const std::size_t f = fila_dispuesta_de(lugar.posicion);
    verticalScrollBar()->setValue(static_cast<int>(
        std::clamp<qint64>(margen + static_cast<qint64>(f) * alto_de_fila() - lugar.y, 0, INT32_MAX)));
}

void VistaReporte::empezar_a_disponer(int ancho)
{
    ancho_dispuesto = ancho;
    filas.clear();
    dispuesto = Disposicion();
}

void VistaReporte::asegurar_filas(std::size_t cuantas)
{
    disponer_filas();
    if (filas.size() < cuantas && !dispuesto.terminado) {
        seguir_disponiendo(cuantas);
        ajustar_barra();
    }
}

void VistaReporte::seguir_disponiendo_un_poco()
{
    // A few milliseconds at a time, so that the window answers while a report of millions of
    // numbers is laid out behind what shows.
    if (seguir_disponiendo(filas.size() + 4096))
        disponer_despues->stop();
    ajustar_barra();
}

// Rows break between tokens: a word with the spaces after it, or a number with the ", " after it.
// The spaces at a row's end may hang past it. Lays out from where it stopped until there are
// `hasta` rows, or all; true once all are.
bool VistaReporte::seguir_disponiendo(std::size_t hasta)
{
    Disposicion& c = dispuesto;
    const qreal cabe = std::max(1, ancho_dispuesto - 2 * margen);
    for (; c.parrafo < parrafos.size(); ++c.parrafo, c.pieza = 0, c.empezado = false) {
        if (!c.empezado) {
            if (filas.size() >= hasta)
                return false;
            filas.push_back({static_cast<std::uint32_t>(c.parrafo), 0, 0, 0, {}});
            c = {c.parrafo, 0, 0, {}, 0, 0, 0, true, false};
        }
        const std::vector<Pieza>& piezas = parrafos[c.parrafo].piezas;
        for (; c.pieza < piezas.size(); ++c.pieza, c.caracter = 0, c.indice = 0) {
            const Pieza& pieza = piezas[c.pieza];
            const bool dispuesta = pieza.lineas != nullptr ? disponer_numeros(*pieza.lineas, hasta, cabe)
                                                          : disponer_texto(pieza, hasta, cabe);
            if (!dispuesta)
                return false;
        }
    }
    c.terminado = true;
    return true;
}

bool VistaReporte::disponer_numeros(const Lineas& lineas, std::size_t hasta, qreal cabe)
{
    // The one loop that may see millions: widths from the digits' own.
    Disposicion& c = dispuesto;
    const std::size_t cuantas = lineas.size();
    if (c.indice == 0)
        c.numero = lineas.begin();
    for (; c.indice < cuantas; ++c.numero, ++c.indice) {
        if (filas.size() >= hasta)
            return false;
        const std::uint64_t n = *c.numero;
        const int digitos = cifras(n);
        qreal visible = ancho_de_numero(n, digitos);
        const bool ultimo = c.indice + 1 == cuantas;
        if (!ultimo)
            visible += ancho_coma;
        if (c.x > 0 && c.x + visible > cabe)
            partir_fila(c.indice, c.columna, c.numero);
        c.x += ultimo ? visible : visible + ancho_espacio_numeros;
        c.columna += static_cast<std::uint64_t>(ultimo ? digitos : digitos + 2);
    }
    return true;
}

qreal VistaReporte::ancho_de_numero(std::uint64_t n, int digitos) const
{
    if (cifras_iguales)
        return digitos * ancho_digito[0];
    qreal ancho = 0;
    for (int i = 0; i < digitos; ++i, n /= 10)
        ancho += ancho_digito[n % 10];
    return ancho;
}

bool VistaReporte::disponer_texto(const Pieza& pieza, std::size_t hasta, qreal cabe)
{
    Disposicion& c = dispuesto;
    const QString& t = pieza.texto;
    const qreal espacio = ancho_de(u" ", pieza.estilo);
    while (c.caracter < t.size()) {
        if (filas.size() >= hasta)
            return false;
        const qsizetype i = c.caracter;
        qsizetype fin = i;
        while (fin < t.size() && t[fin] != QLatin1Char(' '))
            ++fin;
        qsizetype espacios = fin;
        while (espacios < t.size() && t[espacios] == QLatin1Char(' '))
            ++espacios;
        const QStringView palabra = QStringView(t).mid(i, fin - i);
        const qreal visible = ancho_de(palabra, pieza.estilo);
        if (visible <= cabe) {
            if (c.x > 0 && c.x + visible > cabe)
                partir_fila(static_cast<std::uint64_t>(i), c.columna);
            c.x += visible;
        } else {
            partir_ruta(palabra, static_cast<std::uint64_t>(i), pieza.estilo, cabe);
        }
        c.x += qreal(espacios - fin) * espacio;
        c.columna += static_cast<std::uint64_t>(espacios - i);
        c.caracter = espacios;
    }
    return true;
}

// A word wider than a whole row, a long path most often, breaks after a "/" or a "\", as many
// of its folders on a row as fit, starting on the row it comes to; a name wider than a whole row
// breaks between its characters.
void VistaReporte::partir_ruta(QStringView palabra, std::uint64_t desde, Estilo estilo, qreal cabe)
{
    Disposicion& c = dispuesto;
    for (qsizetype k = 0; k < palabra.size();) {
        qsizetype fin = k;
        while (fin < palabra.size() && palabra[fin] != QLatin1Char('/') && palabra[fin] != QLatin1Char('\\'))
            ++fin;
        fin = std::min(fin + 1, palabra.size());
        const QStringView tramo = palabra.mid(k, fin - k);
        const qreal ancho = ancho_de(tramo, estilo);
        const auto dentro = static_cast<std::uint64_t>(k);
        if (ancho > cabe) {
            partir_palabra(tramo, desde + dentro, c.columna + dentro, estilo, cabe);
        } else {
            if (c.x > 0 && c.x + ancho > cabe)
                partir_fila(desde + dentro, c.columna + dentro);
            c.x += ancho;
        }
        k = fin;
    }
}

void VistaReporte::partir_palabra(QStringView palabra, std::uint64_t desde, std::uint64_t columna, Estilo estilo,
                                  qreal cabe)
{
    Disposicion& c = dispuesto;
    for (qsizetype k = 0; k < palabra.size();) {
        const qsizetype largo = palabra[k].isHighSurrogate() && k + 1 < palabra.size() ? 2 : 1;
        const qreal ancho_caracter = ancho_de(palabra.mid(k, largo), estilo);
        if (c.x > 0 && c.x + ancho_caracter > cabe)
            partir_fila(desde + static_cast<std::uint64_t>(k), columna + static_cast<std::uint64_t>(k));
        c.x += ancho_caracter;
        k += largo;
    }
}

void VistaReporte::partir_fila(std::uint64_t desde, std::uint64_t columna, Lineas::const_iterator numero)
{
    filas.push_back({static_cast<std::uint32_t>(dispuesto.parrafo), dispuesto.pieza, desde, columna, numero});
    dispuesto.x = 0;
}

void VistaReporte::ajustar_barra()
{
    const int alto = alto_de_fila();
    const qint64 total = static_cast<qint64>(filas.size()) * alto + 2 * margen;
    verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<qint64>(total - viewport()->height(), 0, INT32_MAX)));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(alto);
}

std::vector<VistaReporte::Ficha> VistaReporte::fichas_de_fila(std::size_t f) const
{
    std::vector<Ficha> fichas;
    const Fila& fila = filas[f];
    const bool hay_siguiente = f + 1 < filas.size() && filas[f + 1].parrafo == fila.parrafo;
    const std::uint64_t hasta = hay_siguiente ? filas[f + 1].columna : UINT64_MAX;
    const Parrafo& parrafo = parrafos[fila.parrafo];
    // The row's first token is found from where the row starts, not from the paragraph's start:
    // a paragraph of a million numbers is never walked to draw its last row.
    qreal x = 0;
    std::uint64_t columna = fila.columna;
    for (std::uint32_t k = fila.pieza; k < parrafo.piezas.size() && columna < hasta; ++k) {
        const Pieza& pieza = parrafo.piezas[k];
        if (pieza.lineas != nullptr) {
            auto it = k == fila.pieza && fila.desde > 0 ? fila.numero : pieza.lineas->begin();
            std::uint64_t indice = k == fila.pieza ? fila.desde : 0;
            for (; it != pieza.lineas->end() && columna < hasta; ++it, ++indice) {
                const bool ultimo = indice + 1 == pieza.lineas->size();
                QString t = QString::number(*it);
                if (!ultimo)
                    t += separador();
                qreal ancho = 0;
                for (const QChar c : t)
                    ancho += c.isDigit() ? ancho_digito[c.unicode() - u'0'] : c == QLatin1Char(',') ? ancho_coma : ancho_espacio_numeros;
                fichas.push_back({t, pieza.estilo, columna, x, ancho, true});
                x += ancho;
                columna += static_cast<std::uint64_t>(t.size());
            }
            continue;
        }
        const qsizetype desde = k == fila.pieza ? static_cast<qsizetype>(fila.desde) : 0;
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
