// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include "colocacion.h"
#include "enlace.h"
#include "estilo.h"
#include "textos_qt.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One line of text cut in the middle when it is wider than the line ("C:\Users\…\web"), so that a
// long path neither widens the window nor wraps; the whole text stays in the tooltip.
class LineaRecortada : public QLabel {
public:
    LineaRecortada(QString texto, QWidget* padre) : QLabel(padre), entero(std::move(texto))
    {
        setTextFormat(Qt::PlainText);
        setText(entero);
    }

    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* evento) override
    {
        QLabel::resizeEvent(evento);
        setText(fontMetrics().elidedText(entero, Qt::ElideMiddle, contentsRect().width()));
    }

private:
    QString entero;
};

} // namespace

void dar_alto_de_entrada(QWidget* control)
{
    // Fixed in height, so that a layout gives it its size hint (the font's height, its frame and
    // padding), never less than the form's own height.
    control->setMinimumHeight(estilo::alto_entrada);
    control->setSizePolicy(control->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
}

void nombrar_por_etiqueta(QLabel* etiqueta, QWidget* control)
{
    etiqueta->setBuddy(control);
    QString nombre = etiqueta->text();
    if (nombre.endsWith(QLatin1Char(':')))
        nombre.chop(1);
    control->setAccessibleName(nombre);
}

void TesmivarApp::mostrar_pantalla_inicial()
{
    // Made top to bottom: Tab goes from one control to the next in the order they are made.
    QBoxLayout* tarjeta = crear_tarjeta();

    lbl_titulo = new QLabel(texto_qt(textos::nombre_programa), main_frame);
    lbl_titulo->setObjectName(QStringLiteral("lbl_titulo"));
    lbl_titulo->setFont(estilo::fuente(estilo::px_titulo, true));
    colocar(tarjeta, lbl_titulo, Ajuste::izquierda, margenes(25, 25, 2));

    // Where a replace is about to change files: Windows does not always start a program where
    // its user thinks (as administrator, from a shortcut without a folder, from inside a zip).
    const QString carpeta = QDir::toNativeSeparators(QDir::currentPath());
    lbl_carpeta = new LineaRecortada(carpeta, main_frame);
    lbl_carpeta->setObjectName(QStringLiteral("lbl_carpeta"));
    lbl_carpeta->setFont(estilo::fuente(estilo::px_firma, false));
    lbl_carpeta->setToolTip(carpeta);
    lbl_carpeta->setAccessibleName(texto_qt(textos::carpeta_de_trabajo(carpeta.toStdString())));
    colocar(tarjeta, lbl_carpeta, Ajuste::ancho_completo, margenes(25, 0, 10));

    lbl_buscar = new QLabel(texto_qt(textos::etiqueta_buscar), main_frame);
    lbl_buscar->setObjectName(QStringLiteral("lbl_buscar"));
    lbl_buscar->setFont(estilo::fuente(estilo::px_etiqueta, true));
    colocar(tarjeta, lbl_buscar, Ajuste::izquierda, margenes(25, 5, 2));

    txt_buscar = new QLineEdit(main_frame);
    txt_buscar->setObjectName(QStringLiteral("txt_buscar"));
    txt_buscar->setPlaceholderText(texto_qt(textos::ayuda_buscar));
    dar_alto_de_entrada(txt_buscar);
    nombrar_por_etiqueta(lbl_buscar, txt_buscar);
    colocar(tarjeta, txt_buscar, Ajuste::ancho_completo, margenes(25, 0, 15));

    crear_opciones();

    btn_buscar = new QPushButton(texto_qt(textos::boton_buscar), main_frame);
    btn_buscar->setObjectName(QStringLiteral("btn_buscar"));
    btn_buscar->setFont(estilo::fuente(estilo::px_boton, true));
    btn_buscar->setFixedHeight(estilo::alto_boton);
    btn_buscar->setCursor(Qt::PointingHandCursor);
    // Enter presses it too, once it has the focus; Enter in the search field still does nothing.
    btn_buscar->setAutoDefault(true);
    connect(btn_buscar, &QPushButton::clicked, this, &TesmivarApp::pulsar_buscar);
    colocar(tarjeta, btn_buscar, Ajuste::ancho_completo, margenes(25, 10, 20));

    crear_pie(tarjeta);
}

QBoxLayout* TesmivarApp::crear_tarjeta()
{
    // The grey margin around the card scrolls with it, so it lives in a plain container.
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("contenido"));
    auto* alrededor = new QVBoxLayout(contenido);
    alrededor->setContentsMargins(estilo::margen_tarjeta, estilo::margen_tarjeta, estilo::margen_tarjeta,
                                  estilo::margen_tarjeta);
    main_frame = new QFrame(contenido);
    main_frame->setObjectName(QStringLiteral("main_frame"));
    alrededor->addWidget(main_frame);
    alrededor->addStretch(1);
    scroll_frame->setWidget(contenido);

    auto* tarjeta = new QVBoxLayout(main_frame);
    tarjeta->setContentsMargins(0, 0, 0, 0);
    tarjeta->setSpacing(0);
    return tarjeta;
}

void TesmivarApp::crear_pie(QBoxLayout* tarjeta)
{
    // Placed by the first report, which then lands below the credits line.
    frame_resultados_div = new QFrame(main_frame);
    frame_resultados_div->setObjectName(QStringLiteral("frame_resultados_div"));
    auto* resultados = new QVBoxLayout(frame_resultados_div);
    resultados->setContentsMargins(0, 0, 0, 0);
    resultados->setSpacing(0);
    frame_resultados_div->hide();

    auto* firma = new Enlace(texto_qt(textos::firma), main_frame);
    firma->setObjectName(QStringLiteral("lbl_firma"));
    firma->setFont(estilo::fuente(estilo::px_firma, true, true));
    firma->setAccessibleName(texto_qt(textos::firma));
    connect(firma, &Enlace::activado, this, &TesmivarApp::abrir_pagina_autor);
    lbl_firma = firma;
    // Its text stays 15 below BUSCAR and 25 above the card's end: the room its focus mark holds
    // (estilo.cpp), two pixels of frame and one of padding, comes off the margins.
    colocar(tarjeta, lbl_firma, Ajuste::centrado, margenes(0, 12, 22));
}
