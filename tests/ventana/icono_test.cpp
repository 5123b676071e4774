// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// The icon is one picture wherever it shows: the window's own, every size of the desktop's icon
// theme and every image of the Windows program's .ico come from dibujo_icono.h, and must come
// out pixel for pixel as it draws them.

#include "imagen_icono.h"

#include <QDir>
#include <QImageReader>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Where the two images differ first, or an empty string.
QString diferencia(const QImage& obtenida, const QImage& esperada)
{
    if (obtenida.size() != esperada.size())
        return QStringLiteral("tamaño %1x%2").arg(obtenida.width()).arg(obtenida.height());
    const QImage a = obtenida.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != esperada.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 en lugar de %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(esperada.pixel(x, y), 8, 16, QLatin1Char('0'));
    return {};
}

} // namespace

class PruebaIcono : public QObject {
    Q_OBJECT

private slots:
    // The picture itself, as the window, the theme and Explorer have always shown it: a square of
    // opaque #0078FB, at any size.
    void ElDibujoEsUnCuadradoAzulEntero()
    {
        for (const int lado : {1, 16, 33, 256}) {
            QImage esperada(lado, lado, QImage::Format_ARGB32);
            esperada.fill(qRgba(0x00, 0x78, 0xFB, 0xFF));
            const QString fallo = diferencia(imagen_del_icono(lado), esperada);
            QVERIFY2(fallo.isEmpty(), qPrintable(QStringLiteral("%1 px: %2").arg(lado).arg(fallo)));
        }
    }

    void ElTemaDeIconosTraeElMismoDibujoEnCadaTamano()
    {
        const QDir tema(QStringLiteral(TESMIVAR_ICONOS_TEMA));
        const QStringList tamanos = tema.entryList({QStringLiteral("*x*")}, QDir::Dirs);
        QVERIFY2(tamanos.contains(QStringLiteral("16x16")) && tamanos.contains(QStringLiteral("256x256")),
                 qPrintable(tamanos.join(u' ')));
        for (const QString& tamano : tamanos) {
            const QImage png(tema.filePath(tamano + QStringLiteral("/apps/tesmivar.png")));
            QVERIFY2(!png.isNull(), qPrintable(tamano));
            QCOMPARE(QStringLiteral("%1x%1").arg(png.width()), tamano);
            const QString fallo = diferencia(png, imagen_del_icono(png.width()));
            QVERIFY2(fallo.isEmpty(), qPrintable(tamano + QStringLiteral(": ") + fallo));
        }
    }

    // The generator of the Windows build, built here for this machine as it is for the build
    // machine there; Qt's own ICO reader decodes what it writes.
    void ElIcoDeWindowsTraeElMismoDibujoEnCadaTamano()
    {
        QTemporaryDir carpeta;
        QVERIFY(carpeta.isValid());
        const QString ico = carpeta.filePath(QStringLiteral("tesmivar.ico"));
        QCOMPARE(QProcess::execute(QStringLiteral(TESMIVAR_GENERAR_ICO), {ico}), 0);
        QImageReader lector(ico, "ico");
        QCOMPARE(lector.imageCount(), 6);
        QSet<int> lados;
        for (int i = 0; i < lector.imageCount(); ++i) {
            QVERIFY(lector.jumpToImage(i));
            const QImage imagen = lector.read();
            QVERIFY2(!imagen.isNull(), qPrintable(lector.errorString()));
            lados.insert(imagen.width());
            const QString fallo = diferencia(imagen, imagen_del_icono(imagen.width()));
            QVERIFY2(fallo.isEmpty(), qPrintable(QStringLiteral("%1 px: %2").arg(imagen.width()).arg(fallo)));
        }
        QCOMPARE(lados, (QSet<int>{16, 24, 32, 48, 64, 256}));
    }
};

QTEST_GUILESS_MAIN(PruebaIcono)
#include "icono_test.moc"
