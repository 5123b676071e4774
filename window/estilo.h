// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Colours, fonts and sizes of the window, named once. Font sizes are pixel sizes, so that they
// keep their proportion to the heights and margins given here.

#include <QFont>
#include <QString>

namespace estilo {

inline const QString familia = QStringLiteral("Arial");

inline constexpr const char* fondo_ventana = "#f5f5f7";
inline constexpr const char* fondo_tarjeta = "#ffffff";
inline constexpr const char* borde_tarjeta = "#e0e0e0";
inline constexpr int radio_tarjeta = 15;
inline constexpr int margen_tarjeta = 20;

inline constexpr const char* texto = "#2b2b2b";
inline constexpr const char* texto_firma = "#555555";
inline constexpr const char* texto_filtro = "#777777";

inline constexpr const char* fondo_entrada = "#ffffff";
inline constexpr const char* borde_entrada = "#cccccc";
inline constexpr const char* texto_entrada = "#000000";
inline constexpr int alto_entrada = 35;

inline constexpr const char* flecha_combo = "#ffffff";
inline constexpr const char* flecha_combo_encima = "#eeeeee";

inline constexpr const char* fondo_filtro = "#fafafa";
inline constexpr const char* borde_filtro = "#dddddd";
inline constexpr int radio_filtro = 8;

inline constexpr const char* azul = "#007bff";
inline constexpr const char* azul_encima = "#0056b3";
inline constexpr const char* texto_boton = "#ffffff";
inline constexpr int alto_boton = 45;
inline constexpr int radio_boton = 5;

// The light theme with its blue accent: check boxes, selections, list highlights.
inline constexpr const char* acento_tema = "#3b8ed0";
inline constexpr const char* acento_tema_encima = "#36719f";
inline constexpr const char* borde_casilla = "#3e454a";
// The form while a pass runs.
inline constexpr const char* fondo_apagado = "#eeeeee";
inline constexpr const char* texto_apagado = "#888888";
inline constexpr const char* azul_apagado = "#80bdff";
// Behind a check box that has the keyboard focus.
inline constexpr const char* fondo_foco = "#e3effa";
// Around BUSCAR when it has the keyboard focus.
inline constexpr const char* anillo_foco = "#1a2b4c";
inline constexpr int radio_casilla = 5;

inline constexpr const char* fondo_reporte = "#fafafa";
inline constexpr const char* borde_reporte = "#dddddd";
inline constexpr const char* verde_reporte = "#28a745";
// The note of an entry whose rewrite failed.
inline constexpr const char* rojo_reporte = "#dc3545";
// The files that could not be read, after the entries.
inline constexpr const char* gris_reporte = "#6c757d";
inline constexpr int alto_reporte = 350;
// The scroll bars: a flat channel, a shade off the box behind it, and a grey handle that stands
// out from it by more than three to one, darker under the pointer and while dragged.
inline constexpr const char* pista_barra = "#f0f0f0";
inline constexpr const char* asa_barra = "#808080";
inline constexpr const char* asa_barra_encima = "#666666";
inline constexpr const char* asa_barra_pulsada = "#4d4d4d";
inline constexpr int ancho_barra = 14;
inline constexpr int alto_linea_azul = 4;

inline constexpr int ancho_minimo = 800;
inline constexpr int alto_minimo = 600;

inline constexpr int px_titulo = 22;
inline constexpr int px_etiqueta = 13;
inline constexpr int px_boton = 14;
inline constexpr int px_firma = 12;
inline constexpr int px_opcion = 12;
inline constexpr int px_check = 11;
inline constexpr int px_titulo_reporte = 16;
inline constexpr int px_reporte = 20;

// The side of the window's own icon; its picture is dibujo_icono.h's.
inline constexpr int lado_icono = 32;

// Arial at a pixel size; Debian resolves it to Liberation Sans, with the same metrics.
inline QFont fuente(int pixeles, bool negrita = false, bool subrayada = false)
{
    QFont f(familia);
    f.setPixelSize(pixeles);
    f.setBold(negrita);
    f.setUnderline(subrayada);
    return f;
}

// The style sheet of the whole window; widgets are chosen by object name, so that a frame's
// border does not spill onto the labels inside it.
QString hoja_de_estilo();

} // namespace estilo
