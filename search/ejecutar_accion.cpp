// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h" // a member of the window's class, built into tesmivar_ventana, not the engine

#include "pasada/pasada.h"
#include "sistema_archivos.h"
#include "textos_qt.h" // the words the user reads, chosen on the window's side

#include <filesystem>
#include <new>
#include <system_error>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>

namespace {

// Why a pass failed as a whole, in the user's words.
std::string motivo_del_fallo(const std::exception_ptr& fallo)
{
    try {
        std::rethrow_exception(fallo);
    } catch (const std::filesystem::filesystem_error&) {
        return std::string(textos::fallo_carpeta);
    } catch (const std::bad_alloc&) {
        return std::string(textos::fallo_memoria);
    } catch (const std::system_error&) {
        return std::string(textos::fallo_hilo);
    } catch (...) {
        return std::string(textos::fallo_inesperado);
    }
}

} // namespace

Criterios TesmivarApp::criterios_del_formulario() const
{
    Criterios criterios;
    criterios.texto_buscar = txt_buscar->text().toStdString();
    criterios.reemplazar = chk_reemplazar_var;
    criterios.texto_reemplazo = chk_reemplazar_var ? txt_reemplazar->text().toStdString() : std::string();
    criterios.case_sensitive = chk_case_var;
    criterios.archivo_especifico = txt_archivo_esp->text().trimmed().toStdString();
    criterios.extension_filtro = cmb_extension->currentText().toStdString();
    criterios.incluir_subdirs = cmb_ambito->currentIndex() == 1;
    return criterios;
}

void TesmivarApp::ejecutar_accion()
{
    // One pass at a time: the button is off while one runs, and a press queued before it went
    // off starts nothing.
    if (en_curso)
        return;
    const QString texto = txt_buscar->text();
    if (texto.isEmpty()) {
        QMessageBox::warning(this, texto_qt(textos::titulo_aviso), texto_qt(textos::falta_texto));
        return;
    }

    // The criteria are read once, at the press.
    auto pasada = std::make_shared<PasadaEnCurso>();
    Criterios& criterios = pasada->criterios;
    criterios = criterios_del_formulario();
    std::error_code sin_carpeta;
    criterios.directorio_raiz = std::filesystem::current_path(sin_carpeta);
    if (sin_carpeta) {
        limpiar_reporte();
        QMessageBox::warning(this, texto_qt(textos::titulo_aviso),
                             texto_qt(textos::no_se_pudo_buscar(textos::fallo_carpeta)));
        return;
    }
    // A program started as administrator, from a shortcut without a folder or from inside a zip
    // may stand in a folder of the system's own: a search there harms nothing, a replace would.
    if (criterios.reemplazar && carpeta_del_sistema(criterios.directorio_raiz)) {
        QMessageBox::warning(
            this, texto_qt(textos::titulo_aviso),
            texto_qt(textos::carpeta_del_sistema(QDir::toNativeSeparators(QDir::currentPath()).toStdString())));
        return;
    }

    // The pass runs on a thread of its own, so that the window goes on drawing and answering;
    // it tells its progress through counters that a timer reads, and its end by a call queued
    // to this thread.
    en_curso = pasada;
    EntornoPasada entorno = entorno_pasada;
    entorno.progreso = &pasada->progreso;
    hilo_pasada = std::jthread([this, pasada, entorno] {
        try {
            pasada->informe = ejecutar_pasada(pasada->criterios, entorno);
        } catch (const PasadaDetenida&) {
            pasada->detenida = true;
        } catch (...) {
            // A failure outside one file (the working folder is gone, memory ran out) ends the
            // pass; the window says why.
            pasada->fallo = motivo_del_fallo(std::current_exception());
        }
        QMetaObject::invokeMethod(this, [this] { terminar_pasada(); }, Qt::QueuedConnection);
    });
    // Once the pass runs: the progress line takes the place of the last report, whose tens of
    // thousands of entries take a while to free. The pass's end, queued to this thread, comes
    // after all this.
    foco_antes_de_pasada = QApplication::focusWidget();
    habilitar_formulario(false);
    mostrar_progreso();
    temporizador_progreso->start();
}

void TesmivarApp::terminar_pasada()
{
    if (hilo_pasada.joinable())
        hilo_pasada.join();
    temporizador_progreso->stop();
    const std::shared_ptr<PasadaEnCurso> pasada = std::move(en_curso);
    habilitar_formulario(true);
    // Back where the user was, BUSCAR most often, so that the next Tab goes on from there.
    if (foco_antes_de_pasada != nullptr && foco_antes_de_pasada->isEnabled())
        foco_antes_de_pasada->setFocus(Qt::OtherFocusReason);
    if (cerrar_al_terminar) {
        close();
        return;
    }
    if (!pasada->fallo.empty()) {
        limpiar_reporte();
        QMessageBox::warning(this, texto_qt(textos::titulo_aviso),
                             texto_qt(textos::no_se_pudo_completar(pasada->fallo)));
        return;
    }
    if (pasada->detenida) {
        limpiar_reporte();
        return;
    }
    renderizar_resultados_en_div(elegir_modo(pasada->criterios), std::move(pasada->informe));
}
