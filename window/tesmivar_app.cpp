// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include "estilo.h"
#include "textos_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTemporaryFile>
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
    setMinimumSize(estilo::ancho_minimo, estilo::alto_minimo);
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

    // A few times a second while a pass runs: often enough to see it move, seldom enough to cost
    // the pass nothing.
    temporizador_progreso = new QTimer(this);
    temporizador_progreso->setInterval(200);
    connect(temporizador_progreso, &QTimer::timeout, this, &TesmivarApp::mostrar_progreso);
}

TesmivarApp::~TesmivarApp()
{
    // A window that goes while its pass runs (a test that ends) stops it, or lets its rewrites
    // finish, before the pass's thread is joined.
    if (en_curso)
        en_curso->progreso.detener = true;
    if (hilo_pasada.joinable())
        hilo_pasada.join();
    if (!icono_temporal.isEmpty())
        QFile::remove(icono_temporal);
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
    for (QWidget* control : std::initializer_list<QWidget*>{txt_buscar, txt_reemplazar, chk_reemplazar, chk_case,
                                                            txt_archivo_esp, cmb_extension, cmb_ambito, btn_buscar})
        control->setEnabled(habilitado);
}

bool TesmivarApp::eventFilter(QObject* objeto, QEvent* evento)
{
    // Scrolling the page past a closed list must not change which files the next pass touches:
    // the wheel goes to the page, and a value changes only from the list or, once the list has
    // the focus, from the keyboard. An open list is a window of its own and takes the wheel itself.
    // The page is handed the wheel directly: Qt passes a wheel on to the parents only when it came
    // from the window system and no touchpad gesture is locked on the list.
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

    // A browser cannot read inside the program, so the page goes to a new file: a fresh name in
    // the shared temporary directory, which no one else's link can stand in for, readable by the
    // owner alone. It stays after the program ends, since the browser may still be reading it.
    QTemporaryFile archivo(QDir::tempPath() + QStringLiteral("/tesmivar-acerca-XXXXXX.html"));
    archivo.setAutoRemove(false);
    if (!archivo.open())
        return;
    if (archivo.write(pagina) != pagina.size() || !archivo.flush()) {
        archivo.remove();
        return;
    }
    archivo.close();
    // A press that seems to do nothing reads as a broken program; the page stays in the file.
    if (!abrir_url(QUrl::fromLocalFile(archivo.fileName())))
        QMessageBox::warning(this, texto_qt(textos::titulo_aviso), texto_qt(textos::sin_navegador));
}
