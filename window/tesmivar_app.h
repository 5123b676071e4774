// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The one main window of Tesmivar. Its members are the index of the form: the widgets it keeps a
// name for, in the order they stand on the card, and the two booleans of the check boxes.

#include "pasada/pasada.h"
#include "resultado.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDesktopServices>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QUrl>

class Anuncio;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;

// The page the credits line opens. Until Tesmivar has a public site, the page ships inside the
// program; its "@VERSION@" stands for `version_tesmivar`.
inline constexpr const char* pagina_autor = ":/tesmivar/acerca_de.html";

// The project's version, as CMake's project() gives it.
inline constexpr const char* version_tesmivar = TESMIVAR_VERSION;

// The application-wide light appearance with a blue accent, and Qt's own texts (the buttons of a
// message box) in Spanish. Call before any window exists.
void aplicar_apariencia();

// The least size of the window's inside: 800 by 600, or what a smaller screen has room for once
// the window's own frame is taken off, so that a window at a large scale still fits its screen.
QSize tamano_minimo(QSize disponible);

// At least `estilo::alto_entrada` high, and as high as the system's font needs: the entries and
// the lists take that font, and a large one would lose its accents and descenders at a fixed height.
void dar_alto_de_entrada(QWidget* control);

// The progress line while the pass searches: "Buscando… 12 archivos examinados, 3 con el texto",
// never fewer examined than with the text.
std::string linea_de_busqueda(std::uint64_t examinados, std::uint64_t con_texto);

// Makes `etiqueta` the label of `control`: its buddy, and the name a screen reader gives it.
void nombrar_por_etiqueta(QLabel* etiqueta, QWidget* control);

// One pass running on its own thread: what the window hands it and what it hands back.
struct PasadaEnCurso {
    Criterios criterios;
    ProgresoPasada progreso;
    InformeDePasada informe;
    // Why the pass failed as a whole, in the user's words; empty when it did not.
    std::string fallo;
    bool detenida = false;
};

class TesmivarApp : public QMainWindow {
    Q_OBJECT

public:
    TesmivarApp();

    void mostrar_pantalla_inicial();
    void toggle_reemplazo();
    ~TesmivarApp() override;

    void ejecutar_accion();
    // What the form asks for, the folder aside.
    Criterios criterios_del_formulario() const;
    void renderizar_resultados_en_div(const std::string& modo_str, InformeDePasada informe);
    // True while a pass runs.
    bool pasada_en_marcha() const { return static_cast<bool>(en_curso); }

    QScrollArea* scroll_frame = nullptr;
    QFrame* main_frame = nullptr;
    QLabel* lbl_titulo = nullptr;
    // The folder the pass works on, under the title.
    QLabel* lbl_carpeta = nullptr;
    QLabel* lbl_buscar = nullptr;
    QLineEdit* txt_buscar = nullptr;
    QFrame* frame_reemplazo_input = nullptr;
    QLabel* lbl_reemplazar = nullptr;
    QLineEdit* txt_reemplazar = nullptr;
    QFrame* frame_checks = nullptr;
    QCheckBox* chk_reemplazar = nullptr;
    QCheckBox* chk_case = nullptr;
    QFrame* frame_filtro = nullptr;
    QLabel* lbl_filtro_t = nullptr;
    QLabel* lbl_opcion_a = nullptr;
    QLineEdit* txt_archivo_esp = nullptr;
    QLabel* lbl_opcion_b = nullptr;
    QComboBox* cmb_extension = nullptr;
    QLabel* lbl_ambito = nullptr;
    QComboBox* cmb_ambito = nullptr;
    QPushButton* btn_buscar = nullptr;
    QLabel* lbl_firma = nullptr;
    QFrame* frame_resultados_div = nullptr;

    bool chk_reemplazar_var = false;
    bool chk_case_var = false;

    // What each pass is given besides its criteria; tests put a slow file system in it.
    EntornoPasada entorno_pasada;
    // Opens a page in the user's browser, or a file of the report in its application; false when
    // none could be started.
    std::function<bool(const QUrl&)> abrir_url = &QDesktopServices::openUrl;

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void establecer_icono();
    // The least size for the screen the window is on (`tamano_minimo`), again whenever that
    // screen or its free area changes.
    void ajustar_tamano_minimo();
    // The card and its pieces, top to bottom.
    QBoxLayout* crear_tarjeta();
    void crear_opciones();
    void crear_panel_reemplazo();
    void crear_casillas(QBoxLayout* tarjeta);
    void crear_filtro(QBoxLayout* tarjeta);
    void crear_pie(QBoxLayout* tarjeta);
    void abrir_pagina_autor();
    // BUSCAR's command: the pass, and after the warning for an empty text the keyboard in the
    // field that lacks it.
    void pulsar_buscar();
    // Tells a screen reader that the pass ended, and what it found (renderizar_resultados_en_div).
    void anunciar_fin(const QString& resumen);
    // Opens a file of the report, or its folder, with the system's own application.
    void abrir_del_reporte(const QString& ruta, const QString& nombre, bool carpeta);
    // Runs on the window's thread when the pass thread has ended.
    void terminar_pasada();
    // The form's controls, off while a pass runs so that its criteria cannot change.
    void habilitar_formulario(bool habilitado);
    // The report area while a pass runs: one line of progress, or nothing.
    void mostrar_progreso();
    void limpiar_reporte();

    std::shared_ptr<PasadaEnCurso> en_curso;
    std::jthread hilo_pasada;
    QTimer* temporizador_progreso = nullptr;
    QLabel* lbl_progreso = nullptr;
    // The report's blue line and title, kept for the next report once the first is made.
    QFrame* linea_azul = nullptr;
    QLabel* titulo_res = nullptr;
    bool cerrar_al_terminar = false;
    bool pantalla_seguida = false;
    // Where the keyboard was at the press: the form goes off while the pass runs, and Qt moves
    // the focus on to the next control that is on.
    QPointer<QWidget> foco_antes_de_pasada;
    // The control that keeps the keyboard while the pass runs, on but taking no input.
    QPointer<QWidget> control_quieto;
    // The control whose description tells how the last pass ended.
    QPointer<QWidget> control_anunciado;
    // Says how a pass ended, as a notification.
    Anuncio* anuncio_fin = nullptr;
};
