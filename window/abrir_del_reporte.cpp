// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include "textos_qt.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

void TesmivarApp::abrir_del_reporte(const QString& ruta, const QString& nombre, bool carpeta)
{
    // The report outlives its files: one may have gone, or been renamed, since the pass. The
    // system's opener says nothing of either, so the window looks first.
    const QFileInfo archivo(ruta);
    const QString destino = carpeta ? archivo.absolutePath() : archivo.absoluteFilePath();
    const std::string escrito = nombre.toStdString();
    if (!QFileInfo::exists(destino) || (!carpeta && archivo.isDir())) {
        QMessageBox::warning(this, texto_qt(textos::titulo_aviso), texto_qt(textos::ya_no_existe(escrito, carpeta)));
        return;
    }
    if (!abrir_url(QUrl::fromLocalFile(destino)))
        QMessageBox::warning(this, texto_qt(textos::titulo_aviso),
                             texto_qt(textos::ninguna_aplicacion(escrito, carpeta)));
}
