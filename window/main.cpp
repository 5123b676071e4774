#include "tesmivar_app.h"

#include <QApplication>

int main(int, char** argv)
{
    // The program reads no command line: Qt is not handed the arguments either.
    int sin_argumentos = 1;
    QApplication aplicacion(sin_argumentos, argv);
    aplicar_apariencia();
    TesmivarApp ventana;
    ventana.show();
    return aplicacion.exec();
}
