// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "tesmivar_app.h"

#include <QApplication>

int main(int, char** argv)
{
    // The program reads no command line: Qt is not handed the arguments either.
    int sin_argumentos = 1;
    QApplication aplicacion(sin_argumentos, argv);
#ifdef TESMIVAR_ID_ESCRITORIO
    // Only the Linux build installs a desktop entry; without this name a Wayland desktop cannot
    // tell that the window belongs to it, and shows a generic icon in its place.
    QGuiApplication::setDesktopFileName(QStringLiteral(TESMIVAR_ID_ESCRITORIO));
#endif
    aplicar_apariencia();
    TesmivarApp ventana;
    ventana.show();
    return aplicacion.exec();
}
