// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vista_reporte.h"

#include "accesibilidad.h"
// The window's colours, fonts and words, which the report shares with the form (window/).
#include "estilo.h"
#include "textos_qt.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

int VistaReporte::cifras(std::uint64_t n)
{
    int c = 1;
    while (n >= 10) {
        n /= 10;
        ++c;
    }
    return c;
}

QString VistaReporte::separador() { return QStringLiteral(", "); }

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
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    // A stop of Tab, between BUSCAR and the credits line (renderizar_resultados_en_div), and of a
    // click: its caret keys read and select it as the text box it stands for.
    setFocusPolicy(Qt::StrongFocus);
    instalar_accesibilidad();
    setAccessibleName(texto_qt(textos::nombre_reporte));
    for (auto& latinos : anchos_latinos)
        latinos.fill(-1);
    disponer_despues = new QTimer(this);
    disponer_despues->setInterval(0);
    connect(disponer_despues, &QTimer::timeout, this, &VistaReporte::seguir_disponiendo_un_poco);
    // As often as a held arrow key repeats.
    arrastre = new QTimer(this);
    arrastre->setInterval(50);
    connect(arrastre, &QTimer::timeout, this, &VistaReporte::arrastrar);
    const QFontMetricsF numeros(fuente(Estilo::verde));
    for (int d = 0; d < 10; ++d)
        ancho_digito[d] = numeros.horizontalAdvance(QChar(u'0' + d));
    ancho_coma = numeros.horizontalAdvance(QLatin1Char(','));
    cifras_iguales = std::all_of(std::begin(ancho_digito), std::end(ancho_digito), [&](qreal a) { return a == ancho_digito[0]; });
    ancho_espacio_numeros = numeros.horizontalAdvance(QLatin1Char(' '));
}

const std::vector<Resultado>& VistaReporte::guardar(std::vector<Resultado> resultados)
{
    guardados = std::move(resultados);
    return guardados;
}

void VistaReporte::anadir(const QString& texto, Estilo estilo)
{
    ancho_dispuesto = -1;
    texto_cambiado();
    // Each '\n' starts a paragraph; a text without one is kept as it was given, shared.
    for (qsizetype desde = 0;;) {
        const qsizetype salto = texto.indexOf(QLatin1Char('\n'), desde);
        const qsizetype hasta = salto < 0 ? texto.size() : salto;
        if (hasta > desde)
            parrafos.back().piezas.push_back({texto.mid(desde, hasta - desde), nullptr, estilo});
        if (salto < 0)
            return;
        parrafos.emplace_back();
        desde = salto + 1;
    }
}

void VistaReporte::anadir_lineas(std::size_t indice)
{
    parrafos.back().piezas.push_back({QString(), &guardados.at(indice).lineas, Estilo::verde});
    ancho_dispuesto = -1;
    texto_cambiado();
}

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

void VistaReporte::paintEvent(QPaintEvent*)
{
    const int alto = alto_de_fila();
    const int arriba = verticalScrollBar()->value();
    const std::size_t primera = static_cast<std::size_t>(std::max(0, arriba - margen) / alto);
    asegurar_filas(primera + static_cast<std::size_t>(viewport()->height() / alto) + 3);
    QPainter pintor(viewport());
    const Posicion desde = std::min(ancla, cursor), hasta = std::max(ancla, cursor);
    // The painter's font and pen change only with the style, as changing them costs more than
    // the drawing of a short run.
    std::optional<Estilo> estilo_puesto;
    const auto poner_estilo = [&](Estilo estilo) {
        if (estilo_puesto != estilo) {
            pintor.setFont(fuente(estilo));
            pintor.setPen(color(estilo));
            estilo_puesto = estilo;
        }
    };
    // The numbers outside the selection go as the digits' glyphs, a row's in one call: shaped
    // one by one, they took most of the time a report takes to show.
    const QFontMetricsF metricas(fuente(Estilo::verde));
    const qreal base = (alto - (metricas.ascent() + metricas.descent())) / 2 + metricas.ascent();
    GlifosDeFila numeros;
    for (std::size_t f = primera; f < filas.size(); ++f) {
        const int y = margen + static_cast<int>(f) * alto - arriba;
        if (y > viewport()->height())
            break;
        const std::size_t p = filas[f].parrafo;
        const bool en_seleccion = desde != hasta && p >= desde.parrafo && p <= hasta.parrafo;
        const std::uint64_t sel_desde = en_seleccion && p == desde.parrafo ? desde.columna : 0;
        const std::uint64_t sel_hasta = en_seleccion && p == hasta.parrafo ? hasta.columna : UINT64_MAX;
        for (const Ficha& ficha : fichas_de_fila(f)) {
            const QRectF caja(margen + ficha.x, y, ficha.ancho, alto);
            const std::uint64_t fin = ficha.columna + static_cast<std::uint64_t>(ficha.texto.size());
            const bool sin_seleccion = !en_seleccion || sel_hasta <= ficha.columna || sel_desde >= fin;
            if (sin_seleccion && ficha.numero && hay_glifos_de_numeros()) {
                anadir_glifos(numeros, ficha.texto, QPointF(caja.left(), y + base));
                continue;
            }
            poner_estilo(ficha.estilo);
            if (sin_seleccion) {
                pintor.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, ficha.texto);
                continue;
            }
            dibujar_seleccionada(pintor, ficha, caja, std::max(sel_desde, ficha.columna) - ficha.columna,
                                 std::min(sel_hasta, fin) - ficha.columna);
        }
        if (!numeros.indices.isEmpty()) {
            poner_estilo(Estilo::verde);
            QGlyphRun tirada;
            tirada.setRawFont(numeros_crudos);
            tirada.setGlyphIndexes(numeros.indices);
            tirada.setPositions(numeros.lugares);
            pintor.drawGlyphRun(QPointF(), tirada);
            numeros = {};
        }
    }
    if (hasFocus())
        dibujar_cursor(pintor, arriba);
}

bool VistaReporte::hay_glifos_de_numeros()
{
    // Asked once. A font the system cannot give as glyphs, or that lacks one of these characters,
    // leaves the numbers to be shaped as text, which falls back on another font.
    if (!glifos_numeros_vistos) {
        glifos_numeros_vistos = true;
        numeros_crudos = QRawFont::fromFont(fuente(Estilo::verde));
        const QList<quint32> indices = numeros_crudos.isValid()
                                           ? numeros_crudos.glyphIndexesForString(QStringLiteral("0123456789, "))
                                           : QList<quint32>();
        if (indices.size() == static_cast<qsizetype>(glifos_numeros.size()) && !indices.contains(0u))
            std::copy(indices.begin(), indices.end(), glifos_numeros.begin());
        else
            numeros_crudos = QRawFont();
    }
    return numeros_crudos.isValid();
}

void VistaReporte::anadir_glifos(GlifosDeFila& glifos, const QString& numero, QPointF lugar) const
{
    // Each where the row's sums put it. The numbers' font has no kerning, so shaping would give
    // the same glyphs at the same places.
    for (const QChar c : numero) {
        const int i = c.isDigit() ? c.unicode() - u'0' : c == QLatin1Char(',') ? 10 : 11;
        glifos.indices.append(glifos_numeros[static_cast<std::size_t>(i)]);
        glifos.lugares.append(lugar);
        lugar.rx() += i < 10 ? ancho_digito[i] : i == 10 ? ancho_coma : ancho_espacio_numeros;
    }
}

void VistaReporte::dibujar_seleccionada(QPainter& pintor, const Ficha& ficha, const QRectF& caja, std::uint64_t desde,
                                        std::uint64_t hasta) const
{
    // The characters from `desde` to `hasta` in the theme's highlight, the rest in their own colour.
    const qreal xa = caja.left() + ancho_de(ficha.texto.left(static_cast<qsizetype>(desde)), ficha.estilo);
    const qreal xb = caja.left() + ancho_de(ficha.texto.left(static_cast<qsizetype>(hasta)), ficha.estilo);
    const QRectF marcada(xa, caja.top(), xb - xa, caja.height());
    pintor.save();
    pintor.setClipRegion(QRegion(caja.toAlignedRect()).subtracted(QRegion(marcada.toAlignedRect())));
    pintor.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, ficha.texto);
    pintor.restore();
    pintor.fillRect(marcada, palette().color(QPalette::Highlight));
    pintor.save();
    pintor.setClipRect(marcada);
    pintor.setPen(palette().color(QPalette::HighlightedText));
    pintor.drawText(caja, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, ficha.texto);
    pintor.restore();
}

void VistaReporte::resizeEvent(QResizeEvent* evento)
{
    QAbstractScrollArea::resizeEvent(evento);
    // A new width is laid out when next drawn: a window settling into its size resizes the box
    // several times. A new height only changes how much shows.
    if (viewport()->width() == ancho_dispuesto)
        ajustar_barra();
    viewport()->update();
}

void VistaReporte::changeEvent(QEvent* evento)
{
    QAbstractScrollArea::changeEvent(evento);
    if (evento->type() == QEvent::FontChange || evento->type() == QEvent::StyleChange)
        ancho_dispuesto = -1;
}

void VistaReporte::mousePressEvent(QMouseEvent* evento)
{
    if (evento->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(evento);
        return;
    }
    cursor = posicion_en(evento->position().toPoint());
    if (!(evento->modifiers() & Qt::ShiftModifier))
        ancla = cursor;
    x_deseada = -1;
    viewport()->update();
}

void VistaReporte::mouseMoveEvent(QMouseEvent* evento)
{
    if (!(evento->buttons() & Qt::LeftButton))
        return;
    punto_de_arrastre = evento->position().toPoint();
    arrastrar();
    // Dragged past the box, the text keeps coming up to meet the pointer while it rests there.
    const bool fuera = punto_de_arrastre.y() < 0 || punto_de_arrastre.y() > viewport()->height();
    if (fuera && !arrastre->isActive())
        arrastre->start();
    else if (!fuera)
        arrastre->stop();
}

void VistaReporte::arrastrar()
{
    if (punto_de_arrastre.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (punto_de_arrastre.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    cursor = posicion_en(punto_de_arrastre);
    viewport()->update();
}

void VistaReporte::mouseReleaseEvent(QMouseEvent* evento)
{
    if (evento->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(evento);
        return;
    }
    arrastre->stop();
    seleccion_cambiada();
}

void VistaReporte::mouseDoubleClickEvent(QMouseEvent* evento)
{
    if (evento->button() != Qt::LeftButton)
        return;
    if (const auto entrada = entrada_en(posicion_en(evento->position().toPoint()))) {
        pedir_abrir(*entrada, false);
        return;
    }
    seleccionar_palabra(evento->position().toPoint());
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
    if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
        if (const auto entrada = entrada_en(cursor)) {
            pedir_abrir(*entrada, false);
            return;
        }
    }
    // Windows turns Shift+F10 into a menu of its own; X11 and Wayland hand it over as keys.
    if (evento->key() == Qt::Key_F10 && evento->modifiers() == Qt::ShiftModifier) {
        const QPoint en = caja_del_cursor().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, en, mapToGlobal(en), evento->modifiers());
        contextMenuEvent(&menu);
        return;
    }
    if (!mover_con_tecla(evento))
        QAbstractScrollArea::keyPressEvent(evento);
}

void VistaReporte::focusInEvent(QFocusEvent* evento)
{
    QAbstractScrollArea::focusInEvent(evento);
    viewport()->update();
}

void VistaReporte::focusOutEvent(QFocusEvent* evento)
{
    QAbstractScrollArea::focusOutEvent(evento);
    viewport()->update();
}

void VistaReporte::contextMenuEvent(QContextMenuEvent* evento)
{
    // From the keyboard the menu is about the caret's place, and stands there; from the mouse,
    // about the point.
    const bool de_teclado = evento->reason() == QContextMenuEvent::Keyboard;
    const QPoint donde = de_teclado ? mapToGlobal(caja_del_cursor().center()) : evento->globalPos();
    const auto entrada = entrada_en(de_teclado ? cursor : posicion_en(viewport()->mapFromGlobal(evento->globalPos())));
    QMenu menu(this);
    if (entrada) {
        const std::size_t e = *entrada;
        menu.addAction(texto_qt(textos::abrir_archivo), this, [this, e] { pedir_abrir(e, false); });
        menu.addAction(texto_qt(textos::abrir_carpeta), this, [this, e] { pedir_abrir(e, true); });
        menu.addAction(texto_qt(textos::copiar_ruta), this, [this, e] { QApplication::clipboard()->setText(ruta_de(e)); });
        menu.addSeparator();
    }
    QAction* copiar_accion = menu.addAction(texto_qt(textos::copiar), this, &VistaReporte::copiar);
    copiar_accion->setShortcut(QKeySequence::Copy);
    copiar_accion->setEnabled(ancla != cursor);
    QAction* todo = menu.addAction(texto_qt(textos::seleccionar_todo), this, &VistaReporte::seleccionar_todo);
    todo->setShortcut(QKeySequence::SelectAll);
    menu.exec(donde);
}

std::optional<std::size_t> VistaReporte::entrada_en(Posicion p) const
{
    // An entry's paragraph holds its name in bold, then its line numbers, the kept result's own.
    if (p.parrafo >= parrafos.size() || guardados.empty())
        return std::nullopt;
    std::uint64_t columna = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> nombre;
    for (const Pieza& pieza : parrafos[p.parrafo].piezas) {
        if (pieza.lineas != nullptr) {
            if (!nombre || p.columna < nombre->first || p.columna > nombre->second)
                return std::nullopt;
            for (std::size_t i = 0; i < guardados.size(); ++i)
                if (&guardados[i].lineas == pieza.lineas)
                    return i;
            return std::nullopt;
        }
        const auto largo = static_cast<std::uint64_t>(pieza.texto.size());
        if (pieza.estilo == Estilo::negrita && !nombre)
            nombre = std::pair{columna, columna + largo};
        columna += largo;
    }
    return std::nullopt;
}

QString VistaReporte::ruta_de(std::size_t entrada) const
{
    const QDir raiz(QString::fromStdU16String(carpeta.u16string()));
    return QDir::toNativeSeparators(QDir::cleanPath(raiz.absoluteFilePath(QString::fromStdString(guardados.at(entrada).archivo))));
}

void VistaReporte::pedir_abrir(std::size_t entrada, bool en_carpeta)
{
    emit abrir_pedido(ruta_de(entrada), QString::fromStdString(guardados[entrada].archivo), en_carpeta);
}

QRect VistaReporte::caja_del_cursor() const
{
    // In the box's own frame, over the caret's row; the box's middle when the caret's row is not
    // laid out yet.
    const std::size_t f = fila_dispuesta_de(cursor);
    if (f >= filas.size())
        return QRect(rect().center(), QSize(1, 1));
    const int alto = alto_de_fila();
    const qint64 y = margen + static_cast<qint64>(f) * alto - verticalScrollBar()->value();
    const int x = margen + static_cast<int>(x_de(f, cursor));
    const QRect caja(viewport()->mapTo(this, QPoint(x, static_cast<int>(std::clamp<qint64>(y, -alto, viewport()->height())))),
                     QSize(1, alto));
    return caja.intersected(rect()).isEmpty() ? QRect(rect().center(), QSize(1, 1)) : caja;
}

QVariant VistaReporte::inputMethodQuery(Qt::InputMethodQuery consulta) const
{
    if (consulta == Qt::ImCursorRectangle)
        return caja_del_cursor();
    return QAbstractScrollArea::inputMethodQuery(consulta);
}
