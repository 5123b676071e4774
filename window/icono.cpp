// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include "estilo.h"
#include "imagen_icono.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>

void TesmivarApp::establecer_icono()
{
    // The icon only decorates the window: whatever fails here leaves Qt's default icon.
    try {
        const QFileInfo propio(QStringLiteral("mi_icono.ico"));
        if (propio.exists()) {
            // QIcon accepts a missing or broken file without complaint, so the file is decoded
            // first; an unusable one keeps the default icon and no generated one is tried.
            QImageReader lector(propio.absoluteFilePath());
            if (!lector.read().isNull())
                setWindowIcon(QIcon(propio.absoluteFilePath()));
            return;
        }

        const QImage dibujo = imagen_del_icono(estilo::lado_icono);
        QTemporaryFile archivo(QDir::tempPath() + QStringLiteral("/tesmivar-XXXXXX.ico"));
        archivo.setAutoRemove(false);
        if (!archivo.open())
            return;
        QImageWriter escritor(&archivo, "ico");
        if (!escritor.write(dibujo))
            return;
        archivo.close();
        setWindowIcon(QIcon(archivo.fileName()));
        // Read again by the window system later on; removed when the window goes.
        icono_temporal = archivo.fileName();
    } catch (...) {
    }
}
