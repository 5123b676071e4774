// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include "colocacion.h"
#include "estilo.h"
#include "lista.h"
#include "textos_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLabel* etiqueta(const QString& texto, const char* nombre, int pixeles, QWidget* padre)
{
    auto* l = new QLabel(texto, padre);
    l->setObjectName(QString::fromLatin1(nombre));
    l->setFont(estilo::fuente(pixeles, true));
    return l;
}

QLineEdit* entrada(const QString& ayuda, const char* nombre, QWidget* padre)
{
    auto* e = new QLineEdit(padre);
    e->setObjectName(QString::fromLatin1(nombre));
    e->setPlaceholderText(ayuda);
    dar_alto_de_entrada(e);
    return e;
}

// Read-only: a value can only be picked from the list. Qt's read-only combo box opens its list on
// a press anywhere on it, so the text part needs only the pointing hand.
QComboBox* lista(const QStringList& valores, const char* nombre, QWidget* padre)
{
    auto* c = new Lista(padre);
    c->setObjectName(QString::fromLatin1(nombre));
    c->setEditable(false);
    c->addItems(valores);
    c->setCurrentIndex(0);
    dar_alto_de_entrada(c);
    c->setCursor(Qt::PointingHandCursor);
    return c;
}

QFrame* columna(QWidget* padre)
{
    auto* col = new QFrame(padre);
    // Both halves ignore their contents' widths, so the grid's equal stretch alone decides.
    col->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* d = new QVBoxLayout(col);
    d->setContentsMargins(10, 5, 10, 5);
    d->setSpacing(0);
    return col;
}

QBoxLayout* disposicion(QWidget* w) { return qobject_cast<QBoxLayout*>(w->layout()); }

} // namespace

void TesmivarApp::crear_opciones()
{
    QBoxLayout* tarjeta = disposicion(main_frame);
    crear_panel_reemplazo();
    crear_casillas(tarjeta);
    crear_filtro(tarjeta);

    lbl_ambito = etiqueta(texto_qt(textos::etiqueta_ambito), "lbl_ambito", estilo::px_etiqueta, main_frame);
    colocar(tarjeta, lbl_ambito, Ajuste::izquierda, margenes(25, 10, 2));
    cmb_ambito = lista(lista_qt(textos::ambitos), "cmb_ambito", main_frame);
    nombrar_por_etiqueta(lbl_ambito, cmb_ambito);
    colocar(tarjeta, cmb_ambito, Ajuste::ancho_completo, margenes(25, 0, 15));

    // The wheel over a closed list scrolls the page (see eventFilter). Nor does the wheel give the
    // list the focus, which Qt's lists take by default: the next arrow key would change the value.
    for (QComboBox* c : {cmb_extension, cmb_ambito}) {
        c->setFocusPolicy(Qt::StrongFocus);
        c->installEventFilter(this);
    }
}

void TesmivarApp::crear_panel_reemplazo()
{
    // Made here, between the search field and the check boxes, so that Tab reaches it there; it
    // joins the card only while "REEMPLAZAR TEXTOS" is checked (toggle_reemplazo).
    frame_reemplazo_input = new QFrame(main_frame);
    frame_reemplazo_input->setObjectName(QStringLiteral("frame_reemplazo_input"));
    auto* reemplazo = new QVBoxLayout(frame_reemplazo_input);
    reemplazo->setContentsMargins(0, 0, 0, 0);
    reemplazo->setSpacing(0);
    lbl_reemplazar = etiqueta(texto_qt(textos::etiqueta_reemplazar), "lbl_reemplazar", estilo::px_etiqueta,
                              frame_reemplazo_input);
    colocar(reemplazo, lbl_reemplazar, Ajuste::izquierda, margenes(0, 0, 2));
    txt_reemplazar = entrada(texto_qt(textos::ayuda_reemplazar), "txt_reemplazar", frame_reemplazo_input);
    nombrar_por_etiqueta(lbl_reemplazar, txt_reemplazar);
    colocar(reemplazo, txt_reemplazar, Ajuste::ancho_completo, {});
    frame_reemplazo_input->hide();
}

void TesmivarApp::crear_casillas(QBoxLayout* tarjeta)
{
    frame_checks = new QFrame(main_frame);
    frame_checks->setObjectName(QStringLiteral("frame_checks"));
    auto* checks = new QHBoxLayout(frame_checks);
    checks->setContentsMargins(0, 0, 0, 0);
    checks->setSpacing(0);
    chk_reemplazar = new QCheckBox(texto_qt(textos::casilla_reemplazar), frame_checks);
    chk_reemplazar->setObjectName(QStringLiteral("chk_reemplazar"));
    chk_reemplazar->setFont(estilo::fuente(estilo::px_check, true));
    chk_case = new QCheckBox(texto_qt(textos::casilla_mayusculas), frame_checks);
    chk_case->setObjectName(QStringLiteral("chk_case"));
    chk_case->setFont(estilo::fuente(estilo::px_check, true));
    checks->addWidget(chk_reemplazar);
    checks->addSpacing(20);
    checks->addWidget(chk_case);
    connect(chk_reemplazar, &QCheckBox::toggled, this, [this](bool marcado) {
        chk_reemplazar_var = marcado;
        toggle_reemplazo();
    });
    connect(chk_case, &QCheckBox::toggled, this, [this](bool marcado) { chk_case_var = marcado; });
    // Their boxes line up with the fields above: each check box holds room for its focus mark
    // (estilo.cpp), two pixels of frame and four of padding.
    colocar(tarjeta, frame_checks, Ajuste::izquierda, margenes(19, 10, 10));
}

void TesmivarApp::crear_filtro(QBoxLayout* tarjeta)
{
    frame_filtro = new QFrame(main_frame);
    frame_filtro->setObjectName(QStringLiteral("frame_filtro"));
    auto* filtro = new QVBoxLayout(frame_filtro);
    filtro->setContentsMargins(0, 0, 0, 0);
    filtro->setSpacing(0);
    lbl_filtro_t = etiqueta(texto_qt(textos::titulo_filtro), "lbl_filtro_t", estilo::px_check, frame_filtro);
    colocar(filtro, lbl_filtro_t, Ajuste::izquierda, margenes(15, 10, 5));

    auto* grid_container = new QFrame(frame_filtro);
    grid_container->setObjectName(QStringLiteral("grid_container"));
    auto* celdas = new QGridLayout(grid_container);
    celdas->setContentsMargins(0, 0, 0, 0);
    celdas->setSpacing(0);
    celdas->setColumnStretch(0, 1);
    celdas->setColumnStretch(1, 1);

    auto* col_izq = columna(grid_container);
    col_izq->setObjectName(QStringLiteral("col_izq"));
    lbl_opcion_a = etiqueta(texto_qt(textos::etiqueta_archivo), "lbl_opcion_a", estilo::px_opcion, col_izq);
    colocar(disposicion(col_izq), lbl_opcion_a, Ajuste::izquierda, margenes(0, 0, 2));
    txt_archivo_esp = entrada(texto_qt(textos::ayuda_archivo), "txt_archivo_esp", col_izq);
    nombrar_por_etiqueta(lbl_opcion_a, txt_archivo_esp);
    colocar(disposicion(col_izq), txt_archivo_esp, Ajuste::ancho_completo, {});
    celdas->addWidget(col_izq, 0, 0);

    auto* col_der = columna(grid_container);
    col_der->setObjectName(QStringLiteral("col_der"));
    lbl_opcion_b = etiqueta(texto_qt(textos::etiqueta_extension), "lbl_opcion_b", estilo::px_opcion, col_der);
    colocar(disposicion(col_der), lbl_opcion_b, Ajuste::izquierda, margenes(0, 0, 2));
    cmb_extension = lista(lista_qt(textos::extensiones), "cmb_extension", col_der);
    nombrar_por_etiqueta(lbl_opcion_b, cmb_extension);
    colocar(disposicion(col_der), cmb_extension, Ajuste::ancho_completo, {});
    celdas->addWidget(col_der, 0, 1);

    colocar(filtro, grid_container, Ajuste::ancho_completo, margenes(5, 0, 10));
    colocar(tarjeta, frame_filtro, Ajuste::ancho_completo, margenes(25, 15, 15));
}

void TesmivarApp::toggle_reemplazo()
{
    QBoxLayout* tarjeta = disposicion(main_frame);
    if (!chk_reemplazar_var) {
        quitar(tarjeta, frame_reemplazo_input);
        return;
    }
    if (fila_de(tarjeta, frame_reemplazo_input) < 0)
        colocar(tarjeta, frame_reemplazo_input, Ajuste::ancho_completo, margenes(25, 0, 10),
                fila_de(tarjeta, txt_buscar) + 1);
}
