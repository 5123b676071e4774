// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include "anuncio.h"
#include "estilo.h"
#include "textos_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <QStyle>
#include <QStyleFactory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

void aplicar_apariencia()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette claro;
    claro.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    claro.setColor(QPalette::WindowText, Qt::black);
    claro.setColor(QPalette::Base, Qt::white);
    claro.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf7));
    claro.setColor(QPalette::Text, Qt::black);
    claro.setColor(QPalette::Button, QColor(0xf0, 0xf0, 0xf0));
    claro.setColor(QPalette::ButtonText, Qt::black);
    claro.setColor(QPalette::ToolTipBase, Qt::white);
    claro.setColor(QPalette::ToolTipText, Qt::black);
    claro.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    claro.setColor(QPalette::Highlight, QColor(estilo::acento_tema));
    claro.setColor(QPalette::HighlightedText, Qt::white);
    claro.setColor(QPalette::Link, QColor(estilo::acento_tema));
    QApplication::setPalette(claro);

    // Qt's own texts ("Aceptar" on a message box) in Spanish, from the translation built into
    // the program, so that the Windows program stays one file.
    static QTranslator qt_en_espanol;
    if (qt_en_espanol.load(QStringLiteral(":/tesmivar/i18n/qtbase_es.qm")))
        QCoreApplication::installTranslator(&qt_en_espanol);
}

TesmivarApp::TesmivarApp()
{
    setWindowTitle(texto_qt(textos::nombre_programa));
    QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });
    ajustar_tamano_minimo();
    establecer_icono();
    setStyleSheet(estilo::hoja_de_estilo());

    scroll_frame = new QScrollArea(this);
    scroll_frame->setObjectName(QStringLiteral("scroll_frame"));
    scroll_frame->setWidgetResizable(true);
    scroll_frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_frame->setFrameShape(QFrame::NoFrame);
    setCentralWidget(scroll_frame);
    // The page scrolls, but is no stop of its own on the way from one control to the next.
    scroll_frame->setFocusPolicy(Qt::NoFocus);

    mostrar_pantalla_inicial();
    anuncio_fin = new Anuncio(this);

    // A few times a second while a pass runs: often enough to see it move, seldom enough to cost
    // the pass nothing.
    temporizador_progreso = new QTimer(this);
    temporizador_progreso->setInterval(200);
    connect(temporizador_progreso, &QTimer::timeout, this, &TesmivarApp::mostrar_progreso);
}

QSize tamano_minimo(QSize disponible)
{
    return QSize(estilo::ancho_minimo, estilo::alto_minimo).boundedTo(disponible.expandedTo(QSize(1, 1)));
}

void TesmivarApp::ajustar_tamano_minimo()
{
    // At 200 % a 1080-pixel screen is 540 high: a window that could not be smaller would hang
    // past the screen's bottom, with BUSCAR out of reach. The frame is known once it is shown.
    QScreen* pantalla = screen();
    if (pantalla == nullptr) {
        setMinimumSize(estilo::ancho_minimo, estilo::alto_minimo);
        return;
    }
    // The window manager frames the window only after it shows: until then, room for a title bar
    // and a border is kept, since a window the manager cannot fit stays as large as it is.
    QSize marco = frameGeometry().size() - size();
    if (marco.isNull()) {
        const int borde = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
        marco = QSize(2 * borde, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + 2 * borde);
    }
    setMinimumSize(tamano_minimo(pantalla->availableGeometry().size() - marco));
}

void TesmivarApp::showEvent(QShowEvent* evento)
{
    QMainWindow::showEvent(evento);
    ajustar_tamano_minimo();
    QWindow* ventana = windowHandle();
    if (ventana == nullptr || pantalla_seguida)
        return;
    pantalla_seguida = true;
    const auto seguir = [this](QScreen* pantalla) {
        if (pantalla != nullptr)
            connect(pantalla, &QScreen::availableGeometryChanged, this, &TesmivarApp::ajustar_tamano_minimo,
                    Qt::UniqueConnection);
        ajustar_tamano_minimo();
    };
    connect(ventana, &QWindow::screenChanged, this, seguir);
    seguir(ventana->screen());
}

TesmivarApp::~TesmivarApp()
{
    // A window that goes while its pass runs (a test that ends) stops it, or lets its rewrites
    // finish, before the pass's thread is joined.
    if (en_curso)
        en_curso->progreso.detener = true;
    if (hilo_pasada.joinable())
        hilo_pasada.join();
}

void TesmivarApp::closeEvent(QCloseEvent* evento)
{
    // Closed while a pass runs: a search stops at once, with nothing written; rewrites already
    // begun all run to their end, so that no folder is left half replaced. The window then
    // closes by itself.
    if (en_curso) {
        cerrar_al_terminar = true;
        en_curso->progreso.detener = true;
        mostrar_progreso();
        evento->ignore();
        return;
    }
    QMainWindow::closeEvent(evento);
}

void TesmivarApp::habilitar_formulario(bool habilitado)
{
    // The control that has the keyboard keeps it while the pass runs, BUSCAR most often: turned
    // off, Qt would hand the focus on to the link or the report and back at the end, and a screen
    // reader would read each move. It stays on, drawn as off, and takes no input meanwhile.
    QWidget* con_foco = habilitado ? nullptr : QApplication::focusWidget();
    control_quieto = nullptr;
    for (QWidget* control : std::initializer_list<QWidget*>{txt_buscar, txt_reemplazar, chk_reemplazar, chk_case,
                                                            txt_archivo_esp, cmb_extension, cmb_ambito, btn_buscar}) {
        const bool quieto = control == con_foco;
        control->setEnabled(habilitado || quieto);
        if (control->property("apagado").toBool() != quieto) {
            control->setProperty("apagado", quieto);
            control->style()->unpolish(control);
            control->style()->polish(control);
        }
        if (quieto) {
            control_quieto = control;
            control->installEventFilter(this);
        }
    }
    // A new pass is told anew, even when it ends as the last one did.
    if (!habilitado && control_anunciado != nullptr)
        control_anunciado->setAccessibleDescription(QString());
}

void TesmivarApp::pulsar_buscar()
{
    ejecutar_accion();
    // The warning gives the keyboard back to BUSCAR; the field is where the text is missing.
    if (!en_curso && txt_buscar->text().isEmpty())
        txt_buscar->setFocus(Qt::OtherFocusReason);
}

void TesmivarApp::anunciar_fin(const QString& resumen)
{
    // Qt 6.4 has no announcement of its own. The control that has the keyboard describes the
    // outcome, which a screen reader reads whenever the keyboard comes back to it; the notice
    // says it at once.
    QWidget* foco = QApplication::focusWidget();
    if (foco == nullptr || foco->window() != this)
        foco = btn_buscar;
    if (control_anunciado != nullptr && control_anunciado != foco)
        control_anunciado->setAccessibleDescription(QString());
    foco->setAccessibleDescription(resumen);
    control_anunciado = foco;
    anuncio_fin->decir(resumen);
}

bool TesmivarApp::eventFilter(QObject* objeto, QEvent* evento)
{
    // Scrolling the page past a closed list must not change which files the next pass touches:
    // the wheel goes to the page, and a value changes only from the list or, once the list has
    // the focus, from the keyboard. An open list is a window of its own and takes the wheel itself.
    // The page is handed the wheel directly: Qt passes a wheel on to the parents only when it came
    // from the window system and no touchpad gesture is locked on the list.
    if (objeto == control_quieto && control_quieto != nullptr && en_curso) {
        switch (evento->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
            return true;
        case QEvent::KeyPress: {
            // Tab still leaves it.
            const int tecla = static_cast<QKeyEvent*>(evento)->key();
            if (tecla != Qt::Key_Tab && tecla != Qt::Key_Backtab)
                return true;
            break;
        }
        default:
            break;
        }
    }
    if ((objeto == cmb_extension || objeto == cmb_ambito) && evento->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(scroll_frame->viewport(), evento);
        return true;
    }
    return QMainWindow::eventFilter(objeto, evento);
}

void TesmivarApp::abrir_pagina_autor()
{
    QFile recurso(QString::fromLatin1(pagina_autor));
    if (!recurso.open(QIODevice::ReadOnly))
        return;
    QByteArray pagina = recurso.readAll();
    pagina.replace("@VERSION@", version_tesmivar);

    // A browser cannot read inside the program, so the page goes to a file: always the same one,
    // in the user's own cache folder, which no one else can write to or link from. Written anew
    // at each press, it stays for the browser to read, and a new press takes its place.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache + QStringLiteral("/tesmivar")))
        return;
    QSaveFile archivo(cache + QStringLiteral("/tesmivar/acerca_de.html"));
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(pagina) != pagina.size() || !archivo.commit())
        return;
    // A press that seems to do nothing reads as a broken program; the page stays in the file.
    if (!abrir_url(QUrl::fromLocalFile(archivo.fileName())))
        QMessageBox::warning(this, texto_qt(textos::titulo_aviso), texto_qt(textos::sin_navegador));
}
