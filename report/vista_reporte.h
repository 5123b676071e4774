// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The report of a pass: one read-only box of text that scrolls, selects and copies as one, but
// is laid out only where it shows. One file can hold a million matching lines, and a text box
// lays out such a paragraph whole, for seconds. Here the rows are found by adding up the widths
// of digits, the numbers stay as the pass gave them, and only the rows on screen are drawn.
// A screen reader reads it as a text box (accesibilidad.cpp), by the same rows.

#include "resultado.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QRawFont>
#include <QString>
#include <QTimer>

class QPainter;

class VistaReporte : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class Estilo : std::uint8_t { texto, negrita, verde, rojo, gris };
    static QFont fuente(Estilo estilo);
    static QColor color(Estilo estilo);

    explicit VistaReporte(QWidget* padre = nullptr);

    // Keeps the results whose line numbers the report shows, for as long as it shows them.
    const std::vector<Resultado>& guardar(std::vector<Resultado> resultados);
    // Text in one style, after what is there; each "\n" starts a new paragraph.
    void anadir(const QString& texto, Estilo estilo);
    // The line numbers of the kept result `indice`, in green, separated by ", ".
    void anadir_lineas(std::size_t indice);

    // The text as one string, paragraphs joined by "\n": what Ctrl+A copies and what a screen
    // reader reads. Made once, when first asked for, and kept until the report changes.
    const QString& texto() const;
    // Each run as it was added, split at line ends, empty ones left out; numbers joined.
    QList<std::pair<QString, Estilo>> fragmentos() const;
    QString texto_seleccionado() const;
    void seleccionar_todo();
    void copiar() const;

    // The folder the entries' names are relative to.
    std::filesystem::path carpeta;
    // The full path of the kept result `entrada`, in native form.
    QString ruta_de(std::size_t entrada) const;
    // The caret's box, where a menu opened from the keyboard stands (the Menu key, Shift+F10).
    QVariant inputMethodQuery(Qt::InputMethodQuery consulta) const override;

signals:
    // A double-click or Enter on a file's name, or its menu: `ruta` (its full path) is to be
    // opened, or its folder; `nombre` is the name as the report shows it.
    void abrir_pedido(const QString& ruta, const QString& nombre, bool carpeta);

protected:
    void paintEvent(QPaintEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;
    void mouseMoveEvent(QMouseEvent* evento) override;
    void mouseReleaseEvent(QMouseEvent* evento) override;
    void mouseDoubleClickEvent(QMouseEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void focusInEvent(QFocusEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;

private:
    friend class AccesibleReporte;

    // A run of text in one style, or a kept result's line numbers.
    struct Pieza {
        QString texto;
        const Lineas* lineas = nullptr;
        Estilo estilo = Estilo::texto;
    };
    struct Parrafo {
        std::vector<Pieza> piezas;
    };
    // A place in the text: a paragraph, and a character (UTF-16 unit) in it.
    struct Posicion {
        std::size_t parrafo = 0;
        std::uint64_t columna = 0;
        friend auto operator<=>(const Posicion&, const Posicion&) = default;
    };
    // Where a row starts: in a run of text, its character; in numbers, the number and where it
    // is read from.
    struct Fila {
        std::uint32_t parrafo = 0;
        std::uint32_t pieza = 0;
        std::uint64_t desde = 0;
        std::uint64_t columna = 0;
        Lineas::const_iterator numero;
    };
    // What a row draws in one style, as laid out: `texto`, from column `columna`, `ancho` wide at
    // `x` (a number with its ", ", or the part of a run of text that falls in the row).
    struct Ficha {
        QString texto;
        Estilo estilo;
        std::uint64_t columna;
        qreal x;
        qreal ancho;
        // A line number with its ", ", in the numbers' style.
        bool numero = false;
    };

    // The space around the text, as in a text box.
    static constexpr int margen = 4;
    // The columns a line number takes, and what stands between two of them: the rows are laid out
    // and hit by counting those two characters, so this is no wording to change.
    static int cifras(std::uint64_t n);
    static QString separador();

    // Laying out (vista_reporte_disposicion.cpp). Lays out, when the width changed, the rows on
    // screen; the rest follow while the window is idle, or at once where they are needed
    // (`asegurar_filas`).
    void disponer_filas();
    // What stays in place across a new width: a row's start, `y` pixels below the box's top.
    struct Lugar {
        Posicion posicion;
        int y = 0;
        bool valido = false;
    };
    Lugar lugar_a_mantener() const;
    void volver_a(const Lugar& lugar);
    void empezar_a_disponer(int ancho);
    bool seguir_disponiendo(std::size_t hasta);
    // The steps of `seguir_disponiendo`: the numbers of one run, or its words; each false where
    // `hasta` rows are reached.
    bool disponer_numeros(const Lineas& lineas, std::size_t hasta, qreal cabe);
    qreal ancho_de_numero(std::uint64_t n, int digitos) const;
    bool disponer_texto(const Pieza& pieza, std::size_t hasta, qreal cabe);
    void partir_ruta(QStringView palabra, std::uint64_t desde, Estilo estilo, qreal cabe);
    void partir_palabra(QStringView palabra, std::uint64_t desde, std::uint64_t columna, Estilo estilo, qreal cabe);
    // A new row from `desde` of the run being laid out (a character, or a number's index), at
    // `columna` of its paragraph.
    void partir_fila(std::uint64_t desde, std::uint64_t columna, Lineas::const_iterator numero = {});
    void seguir_disponiendo_un_poco();
    void asegurar_filas(std::size_t cuantas);
    std::vector<Ficha> fichas_de_fila(std::size_t f) const;
    qreal ancho_de(QStringView texto, Estilo estilo) const;
    int alto_de_fila() const;
    void ajustar_barra();

    // Selecting (vista_reporte_seleccion.cpp): places in the text, as paragraph and column.
    QString texto_de(std::size_t parrafo) const;
    std::uint64_t largo_de(std::size_t parrafo) const;
    Posicion posicion_en(const QPoint& punto);
    Posicion posicion_en_fila(std::size_t f, qreal x);
    void seleccionar_palabra(const QPoint& punto);
    // A drag held past the box: the text comes up to meet the pointer, and the selection follows.
    void arrastrar();
    // Where each paragraph starts in `texto()`, and a place as an offset in it and back.
    const std::vector<qsizetype>& inicios() const;
    qsizetype desplazamiento(Posicion p) const;
    Posicion posicion_de(qsizetype desplazamiento) const;
    // The report changed: what was kept of its text goes, and a screen reader is told.
    void texto_cambiado();
    void anunciar_texto();
    // The entry whose file name holds `p`, its first character to the one after its last.
    std::optional<std::size_t> entrada_en(Posicion p) const;
    void pedir_abrir(std::size_t entrada, bool carpeta);
    QRect caja_del_cursor() const;

    // The caret (vista_reporte_cursor.cpp). The row that holds a place, laying out as far as
    // needed; the same among the rows already laid out, or the count of rows when it is past them.
    std::size_t fila_de(Posicion p);
    std::size_t fila_dispuesta_de(Posicion p) const;
    qreal x_de(std::size_t f, Posicion p) const;
    bool mover_con_tecla(const QKeyEvent* evento);
    void mover_en_filas(qint64 cuantas, bool extender);
    // Moves the caret to `a`, the anchor with it unless `extender`, and shows it.
    void mover_cursor(Posicion a, bool extender, bool vertical = false);
    void mostrar_fila(std::size_t f);
    void dibujar_cursor(QPainter& pintor, int arriba);
    // Painting: a row's numbers as glyphs, and a run that is selected in part or whole.
    struct GlifosDeFila {
        QList<quint32> indices;
        QList<QPointF> lugares;
    };
    bool hay_glifos_de_numeros();
    void anadir_glifos(GlifosDeFila& glifos, const QString& numero, QPointF lugar) const;
    void dibujar_seleccionada(QPainter& pintor, const Ficha& ficha, const QRectF& caja, std::uint64_t desde,
                              std::uint64_t hasta) const;
    void seleccion_cambiada();

    std::vector<Resultado> guardados;
    std::vector<Parrafo> parrafos{1};
    std::vector<Fila> filas;
    int ancho_dispuesto = -1;
    // Where laying out stopped.
    struct Disposicion {
        std::size_t parrafo = 0;
        std::uint32_t pieza = 0;
        qsizetype caracter = 0;
        Lineas::const_iterator numero;
        std::uint64_t indice = 0;
        std::uint64_t columna = 0;
        qreal x = 0;
        bool empezado = false;
        bool terminado = false;
    };
    Disposicion dispuesto;
    QTimer* disponer_despues = nullptr;
    QTimer* arrastre = nullptr;
    QPoint punto_de_arrastre;
    // Widths of digits, ", " and words, in each style, for the rows.
    qreal ancho_digito[10] = {};
    qreal ancho_coma = 0;
    qreal ancho_espacio_numeros = 0;
    bool cifras_iguales = false;
    // The numbers' font as drawn, and its glyphs of "0123456789, ", from the first numbers drawn;
    // no font where the system cannot give them.
    bool glifos_numeros_vistos = false;
    QRawFont numeros_crudos;
    std::array<quint32, 12> glifos_numeros = {};
    mutable QHash<char32_t, qreal> anchos[5];
    mutable std::array<qreal, 256> anchos_latinos[5];
    Posicion ancla;
    Posicion cursor;
    // Where Up and Down aim, so that a short row on the way does not pull the caret left.
    qreal x_deseada = -1;
    mutable QString texto_guardado;
    mutable bool texto_al_dia = false;
    mutable std::vector<qsizetype> inicios_guardados;
    QString texto_anunciado;
    bool anuncio_pendiente = false;
};
