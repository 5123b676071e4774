// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include "pasada.h"

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>

void TesmivarApp::ejecutar_accion()
{
    const QString texto = txt_buscar->text();
    if (texto.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Atención"), QStringLiteral("Por favor ingresa un texto a buscar."));
        return;
    }

    Criterios criterios;
    criterios.texto_buscar = texto.toStdString();
    criterios.reemplazar = chk_reemplazar_var;
    criterios.texto_reemplazo = chk_reemplazar_var ? txt_reemplazar->text().toStdString() : std::string();
    criterios.case_sensitive = chk_case_var;
    criterios.archivo_especifico = txt_archivo_esp->text().trimmed().toStdString();
    criterios.extension_filtro = cmb_extension->currentText().toStdString();
    criterios.incluir_subdirs = cmb_ambito->currentIndex() == 1;

    std::vector<Resultado> resultados;
    try {
        criterios.directorio_raiz = std::filesystem::current_path();
        resultados = ejecutar_pasada(criterios);
    } catch (...) {
        // A failure outside one file (the working directory is gone, memory ran out) ends the
        // pass: the report on screen stays as it was and the next press starts afresh.
        return;
    }
    renderizar_resultados_en_div(elegir_modo(criterios), resultados);
}
