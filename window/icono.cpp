// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include "estilo.h"
#include "imagen_icono.h"

#include <QBuffer>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPixmap>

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

        // Written as an ICO in memory and read back from there: no file of it is left anywhere,
        // not even after a crash.
        const QImage dibujo = imagen_del_icono(estilo::lado_icono);
        QBuffer ico;
        ico.open(QIODevice::WriteOnly);
        QImageWriter escritor(&ico, "ico");
        if (!escritor.write(dibujo))
            return;
        QPixmap leido;
        if (!leido.loadFromData(ico.data(), "ico"))
            return;
        setWindowIcon(QIcon(leido));
    } catch (...) {
    }
}
