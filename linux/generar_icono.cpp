// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Draws Tesmivar's icon for the desktop's icon theme, from the same picture as the window's own
// icon (window/dibujo_icono.h), as one PNG per size asked for and one SVG, so that the menu, the
// file manager's "Abrir con" list and the window all show the same mark. Runs at build time.
//
// Usage: generar_icono CARPETA LADO...
// writes CARPETA/LADOxLADO/apps/tesmivar.png for each LADO and CARPETA/scalable/apps/tesmivar.svg,
// the layout of the hicolor theme. Exits with 1 and a message naming the file it could not write.

#include "dibujo_icono.h"
#include "imagen_icono.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <cstdio>
#include <string>

namespace {

bool escribir_png(const QString& carpeta, int lado)
{
    const QString destino = QStringLiteral("%1/%2x%2/apps").arg(carpeta).arg(lado);
    return QDir().mkpath(destino) && imagen_del_icono(lado).save(destino + QStringLiteral("/tesmivar.png"), "PNG");
}

bool escribir_svg(const QString& carpeta)
{
    const QString destino = carpeta + QStringLiteral("/scalable/apps");
    const std::string texto = dibujo_icono::svg();
    const QByteArray svg(texto.data(), static_cast<qsizetype>(texto.size()));
    QFile archivo(destino + QStringLiteral("/tesmivar.svg"));
    return QDir().mkpath(destino) && archivo.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           archivo.write(svg) == svg.size() && archivo.flush();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "uso: generar_icono CARPETA LADO...\n");
        return 1;
    }
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        bool es_numero = false;
        const int lado = QString::fromLatin1(argv[i]).toInt(&es_numero);
        if (!es_numero || lado <= 0 || !escribir_png(carpeta, lado)) {
            std::fprintf(stderr, "generar_icono: no se pudo escribir el icono de %s px en %s\n", argv[i], argv[1]);
            return 1;
        }
    }
    if (!escribir_svg(carpeta)) {
        std::fprintf(stderr, "generar_icono: no se pudo escribir el icono SVG en %s\n", argv[1]);
        return 1;
    }
    return 0;
}
