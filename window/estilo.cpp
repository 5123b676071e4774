// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "estilo.h"

namespace estilo {

// One function over 60 lines: the style sheet is one text, read top to bottom.
QString hoja_de_estilo()
{
    return QStringLiteral(
               "QScrollArea#scroll_frame, QWidget#contenido { background: %1; border: none; }"
               "QFrame#main_frame { background: %2; border: 1px solid %3; border-radius: %4px; }"
               "QLabel { color: %5; background: transparent; }"
               "QLabel#lbl_firma, QLabel#lbl_carpeta { color: %6; }"
               "QLabel#lbl_filtro_t { color: %7; }"
               "QLineEdit { background: %8; border: 1px solid %9; color: %10; padding: 0 6px; }"
               "QComboBox { background: %8; border: 1px solid %9; color: %10; padding: 0 6px; }"
               "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: top right; width: 28px;"
               " border-left: 1px solid %9; background: %11; }"
               "QComboBox::drop-down:hover { background: %12; }"
               "QComboBox::down-arrow { image: url(:/tesmivar/flecha.png); width: 10px; height: 6px; }"
               "QFrame#frame_filtro { background: %13; border: 1px solid %14; border-radius: %15px; }"
               "QPushButton#btn_buscar { background: %16; color: %17; border: none; border-radius: %18px; }"
               "QPushButton#btn_buscar:hover { background: %19; }"
               "QFrame#linea_azul { background: %16; border: none; }"
               // The focus mark is one pixel thicker, taken from the margin, so that the rows do not
               // wrap anew when the report gets or loses the focus.
               "VistaReporte#txt_reporte { background: %20; border: 1px solid %21; margin: 1px; color: %5; }"
               "QCheckBox { spacing: 6px; border: 2px solid transparent; border-radius: 4px; padding: 1px 4px; }"
               "QCheckBox::indicator { width: 16px; height: 16px; background: %8; border: 2px solid %22;"
               " border-radius: %23px; }"
               "QCheckBox::indicator:hover { border-color: %24; }"
               "QCheckBox::indicator:checked { background: %25; border-color: %25; image: url(:/tesmivar/marca.png); }"
               "QCheckBox::indicator:checked:hover { background: %24; border-color: %24; }"
               // Where the keyboard is, in the theme's blue on every control.
               "QLineEdit:focus, QComboBox:focus { border: 2px solid %25; }"
               "VistaReporte#txt_reporte:focus { border: 2px solid %25; margin: 0; }"
               "QCheckBox:focus { background: %26; border-color: %25; }"
               "QCheckBox::indicator:focus { border-color: %25; }"
               // A dark ring around the blue button, a white gap between: a mark drawn on the
               // button itself, in any blue, is lost in its blue.
               "QPushButton#btn_buscar:focus { border: 2px solid %30; padding: 2px; background-clip: content; }"
               // The credits line holds room for its mark, as the check boxes do, so that the card
               // does not move when it gets the focus (its margins in pantalla_inicial.cpp).
               "QLabel#lbl_firma { border: 2px solid transparent; border-radius: 4px; padding: 1px 4px; }"
               "QLabel#lbl_firma:focus { border-color: %25; }"
               // Still while a pass runs: greyed, so that it reads as not to be touched.
               "QLineEdit:disabled, QComboBox:disabled { background: %27; color: %28; }"
               "QCheckBox:disabled { color: %28; }"
               "QPushButton#btn_buscar:disabled { background: %29; }"
               // The control that keeps the keyboard while a pass runs looks as the others do.
               "QLineEdit[apagado=\"true\"], QComboBox[apagado=\"true\"] { background: %27; color: %28; }"
               "QCheckBox[apagado=\"true\"] { color: %28; }"
               "QPushButton#btn_buscar[apagado=\"true\"] { background: %29; }"
               // The item under the pointer or the keys in an open list.
               "QComboBox QAbstractItemView { background: %8; color: %10; selection-background-color: %25;"
               " selection-color: %17; }"
               // Rows as tall as a menu's, with the field's padding, and a flat fill.
               "QComboBox QAbstractItemView::item { min-height: 22px; padding: 0 6px; border: none; }"
               "QComboBox QAbstractItemView::item:selected { background: %25; color: %17; }"

               "QScrollBar:vertical { background: %31; width: %32px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %33; min-height: 32px; margin: 3px; border-radius: 4px; }"
               "QScrollBar::handle:vertical:hover { background: %34; }"
               "QScrollBar::handle:vertical:pressed { background: %35; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(fondo_ventana, fondo_tarjeta, borde_tarjeta, QString::number(radio_tarjeta), texto, texto_firma,
             texto_filtro, fondo_entrada, borde_entrada)
        .arg(texto_entrada, flecha_combo, flecha_combo_encima, fondo_filtro, borde_filtro,
             QString::number(radio_filtro), azul, texto_boton, QString::number(radio_boton))
        .arg(azul_encima, fondo_reporte, borde_reporte, borde_casilla, QString::number(radio_casilla),
             acento_tema_encima, acento_tema, fondo_foco)
        .arg(fondo_apagado, texto_apagado, azul_apagado, anillo_foco, pista_barra, QString::number(ancho_barra),
             asa_barra, asa_barra_encima, asa_barra_pulsada);
}

} // namespace estilo
