// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's member that fills its results section: the one file of report/ that uses the
// window's class and its placing (window/). The report's widget needs neither.
#include "tesmivar_app.h"

#include "colocacion.h"
#include "estilo.h"
#include "textos_qt.h"
#include "vista_reporte.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Empties the results section of `frame`, and puts it in the card the first time. The widgets
// `conservados` are only taken out and hidden, to be placed again by the next report.
QBoxLayout* vaciar_seccion(QFrame* frame, QFrame* tarjeta_frame, std::initializer_list<QWidget*> conservados)
{
    auto* seccion = qobject_cast<QBoxLayout*>(frame->layout());
    frame->setMinimumHeight(0);
    for (QWidget* conservado : conservados)
        if (conservado != nullptr)
            quitar(seccion, conservado);
    while (QLayoutItem* fila = seccion->takeAt(0))
        delete fila;
    for (QWidget* hijo : frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (std::find(conservados.begin(), conservados.end(), hijo) == conservados.end())
            delete hijo;
    auto* tarjeta = qobject_cast<QBoxLayout*>(tarjeta_frame->layout());
    if (fila_de(tarjeta, frame) < 0)
        colocar(tarjeta, frame, Ajuste::llena, margenes(25, 10, 25));
    frame->show();
    return seccion;
}

// Digits grouped as Spain reads them ("12.345").
std::string numero(std::uint64_t n)
{
    return QLocale(QLocale::Spanish, QLocale::Spain).toString(static_cast<qulonglong>(n)).toStdString();
}

std::string archivos(std::uint64_t n) { return textos::archivos(n, numero(n)); }

// From this many bytes to search or to rewrite, the line tells the bytes too: the files go by
// slowly enough that a count of them can stand still for seconds.
constexpr std::uint64_t bytes_para_megas = std::uint64_t{64} << 20;

// " (812 de 2.048 MB)" once `total` is that large, else nothing.
std::string megas(std::uint64_t hechos, std::uint64_t total)
{
    if (total < bytes_para_megas)
        return {};
    return textos::progreso_megas(numero(hechos / 1000000), numero(total / 1000000));
}

// The grey lines after the entries: the files put back after an interrupted rewrite, the files
// that could not be read, then the folders that could not be opened, each under its heading.
QString no_examinados(const std::vector<ArchivoRestaurado>& restaurados, const std::vector<EntradaIlegible>& ilegibles,
                      const std::vector<EntradaIlegible>& carpetas)
{
    QStringList lineas;
    for (const ArchivoRestaurado& r : restaurados)
        lineas << texto_qt(textos::restaurado(r));
    if (!ilegibles.empty())
        lineas << texto_qt(textos::no_se_pudieron_leer(ilegibles.size(), numero(ilegibles.size())));
    for (const EntradaIlegible& f : ilegibles)
        lineas << texto_qt(textos::archivo_ilegible(f.archivo, textos::motivo(f.motivo)));
    if (!carpetas.empty())
        lineas << texto_qt(textos::no_se_pudieron_abrir(carpetas.size(), numero(carpetas.size())));
    for (const EntradaIlegible& c : carpetas)
        lineas << texto_qt(textos::archivo_ilegible(c.archivo, textos::motivo(c.motivo)));
    return lineas.join(QLatin1Char('\n'));
}

// What a screen reader hears at the end of the pass.
QString resumen(const std::vector<Resultado>& resultados, std::size_t ilegibles, std::size_t carpetas)
{
    textos::ResumenPasada r;
    r.con_texto = resultados.size();
    r.con_texto_escrito = numero(r.con_texto);
    for (const Resultado& e : resultados) {
        r.reemplazo = r.reemplazo || e.desenlace != Desenlace::no_pedida;
        if (!textos::motivo(e.desenlace).empty())
            ++r.no_reemplazados;
    }
    r.no_reemplazados_escrito = numero(r.no_reemplazados);
    r.ilegibles = ilegibles;
    r.ilegibles_escrito = numero(ilegibles);
    r.carpetas = carpetas;
    r.carpetas_escrito = numero(carpetas);
    return texto_qt(textos::resumen_de_pasada(r));
}

} // namespace

std::string linea_de_busqueda(std::uint64_t examinados, std::uint64_t con_texto)
{
    // The two counters are read one after the other while the pass moves on: a file can be
    // counted with the text before the examined count is seen to reach it.
    examinados = std::max(examinados, con_texto);
    return textos::progreso_buscando(examinados, archivos(examinados), numero(con_texto));
}

void TesmivarApp::limpiar_reporte()
{
    lbl_progreso = nullptr;
    vaciar_seccion(frame_resultados_div, main_frame, {linea_azul, titulo_res});
    frame_resultados_div->hide();
}

void TesmivarApp::mostrar_progreso()
{
    if (!en_curso)
        return;
    if (lbl_progreso == nullptr) {
        // The section keeps the last report's height while the pass runs: the page neither
        // shrinks nor jumps back to its top, its scroll bar does not come and go, and the form
        // keeps its width, so that the end of the pass repaints the card and not the whole page.
        const int alto = frame_resultados_div->isVisible() ? frame_resultados_div->height() : 0;
        QBoxLayout* seccion = vaciar_seccion(frame_resultados_div, main_frame, {linea_azul, titulo_res});
        frame_resultados_div->setMinimumHeight(alto);
        lbl_progreso = new QLabel(frame_resultados_div);
        lbl_progreso->setObjectName(QStringLiteral("lbl_progreso"));
        lbl_progreso->setFont(estilo::fuente(estilo::px_titulo_reporte, true));
        lbl_progreso->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        colocar(seccion, lbl_progreso, Ajuste::ancho_completo, margenes(0, 0, 10));
    }
    const ProgresoPasada& p = en_curso->progreso;
    const auto leer = [](const std::atomic<std::uint64_t>& contador) { return contador.load(std::memory_order_relaxed); };
    const std::uint64_t hechos = leer(p.reescritos);
    const std::uint64_t todos = leer(p.por_reescribir);
    std::string texto;
    if (p.reescribiendo.load(std::memory_order_relaxed))
        texto = (cerrar_al_terminar ? textos::progreso_terminando(numero(hechos), numero(todos))
                                    : textos::progreso_reemplazando(numero(hechos), archivos(todos))) +
                megas(leer(p.bytes_reescritos), leer(p.bytes_por_reescribir));
    else
        texto = linea_de_busqueda(leer(p.examinados), leer(p.con_texto)) +
                megas(leer(p.bytes_leidos), leer(p.bytes_por_leer));
    lbl_progreso->setText(texto_qt(texto));
}

namespace {

// One entry per file that holds the text: its number, its name, its lines, and why it was not
// replaced, when it was not.
void anadir_entradas(VistaReporte& reporte, std::vector<Resultado> resultados)
{
    using E = VistaReporte::Estilo;
    const std::vector<Resultado>& guardados = reporte.guardar(std::move(resultados));
    // Made once and shared by every entry: a report may hold tens of thousands.
    const QString en_las_lineas = texto_qt(textos::en_las_lineas);
    const QString fin_de_entrada = QStringLiteral("\n\n");
    for (std::size_t i = 0; i < guardados.size(); ++i) {
        reporte.anadir(texto_qt(textos::numero_de_entrada(i + 1)), E::texto);
        reporte.anadir(QString::fromStdString(guardados[i].archivo), E::negrita);
        reporte.anadir(en_las_lineas, E::texto);
        reporte.anadir_lineas(i);
        // A file whose rewrite failed still holds the text; the note keeps it from passing for
        // one that was replaced.
        const std::string_view motivo = textos::motivo(guardados[i].desenlace);
        if (!motivo.empty())
            reporte.anadir(texto_qt(textos::no_se_reemplazo) + texto_qt(motivo), E::rojo);
        reporte.anadir(fin_de_entrada, E::texto);
    }
}

} // namespace

void TesmivarApp::renderizar_resultados_en_div(const std::string& modo_str, InformeDePasada informe)
{
    lbl_progreso = nullptr;
    QBoxLayout* seccion = vaciar_seccion(frame_resultados_div, main_frame, {linea_azul, titulo_res});

    // The line and the title are made once and kept hidden while a pass runs: made anew, their
    // style and font were worked out again at the end of every pass, before the report showed.
    if (linea_azul == nullptr) {
        linea_azul = new QFrame(frame_resultados_div);
        linea_azul->setObjectName(QStringLiteral("linea_azul"));
        linea_azul->setFixedHeight(estilo::alto_linea_azul);
    }
    colocar(seccion, linea_azul, Ajuste::ancho_completo, margenes(0, 0, 15));

    if (titulo_res == nullptr) {
        titulo_res = new QLabel(frame_resultados_div);
        titulo_res->setObjectName(QStringLiteral("titulo_res"));
        titulo_res->setFont(estilo::fuente(estilo::px_titulo_reporte, true));
        titulo_res->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    titulo_res->setText(texto_qt(textos::titulo_reporte(modo_str)));
    colocar(seccion, titulo_res, Ajuste::ancho_completo, margenes(0, 0, 10));

    auto* txt_reporte = new VistaReporte(frame_resultados_div);
    txt_reporte->setObjectName(QStringLiteral("txt_reporte"));
    txt_reporte->setMinimumHeight(estilo::alto_reporte);
    colocar(seccion, txt_reporte, Ajuste::llena, {});
    // Made after the credits line, reached before it: it stands right below BUSCAR's result.
    QWidget::setTabOrder(btn_buscar, txt_reporte);
    QWidget::setTabOrder(txt_reporte, lbl_firma);

    // The pass searched the working folder: its names are relative to it.
    std::error_code sin_carpeta;
    txt_reporte->carpeta = std::filesystem::current_path(sin_carpeta);
    connect(txt_reporte, &VistaReporte::abrir_pedido, this, &TesmivarApp::abrir_del_reporte);

    const QString dicho = resumen(informe.resultados, informe.ilegibles.size(), informe.carpetas_ilegibles.size());
    using E = VistaReporte::Estilo;
    const bool sin_entradas = informe.resultados.empty();
    if (sin_entradas)
        txt_reporte->anadir(texto_qt(textos::sin_coincidencias), E::texto);
    else
        anadir_entradas(*txt_reporte, std::move(informe.resultados));
    // "The text is not there" and "Tesmivar could not look" must not read the same.
    if (!informe.ilegibles.empty() || !informe.carpetas_ilegibles.empty() || !informe.restaurados.empty()) {
        if (sin_entradas)
            txt_reporte->anadir(QStringLiteral("\n\n"), E::texto);
        txt_reporte->anadir(no_examinados(informe.restaurados, informe.ilegibles, informe.carpetas_ilegibles), E::gris);
    }

    // The scroll range is known only once the new rows are laid out.
    for (int vuelta = 0; vuelta < 3; ++vuelta)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scroll_frame->verticalScrollBar()->setValue(scroll_frame->verticalScrollBar()->maximum());
    anunciar_fin(dicho);
}
