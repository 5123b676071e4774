// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Helpers for driving the real window under the offscreen platform.

#include "directorio_temporal.h"
#include "tesmivar_app.h"
#include "vista_reporte.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Runs the test with the working directory switched to `destino`, and puts it back.
class EnDirectorio {
public:
    explicit EnDirectorio(const std::filesystem::path& destino) : anterior(std::filesystem::current_path())
    {
        std::filesystem::current_path(destino);
    }
    EnDirectorio(const EnDirectorio&) = delete;
    EnDirectorio& operator=(const EnDirectorio&) = delete;
    ~EnDirectorio()
    {
        std::error_code e;
        std::filesystem::current_path(anterior, e);
    }

private:
    std::filesystem::path anterior;
};

// Presses "BUSCAR" as a user does.
// Waits, the event loop running, until the pass that runs on its own thread has ended.
inline void esperar_pasada(TesmivarApp& ventana)
{
    QElapsedTimer reloj;
    reloj.start();
    while (ventana.pasada_en_marcha() && reloj.elapsed() < 60000)
        QTest::qWait(2);
}

inline void pulsar_buscar(TesmivarApp& ventana)
{
    QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton);
    esperar_pasada(ventana);
}

// The report box of the last pass, or null before the first one.
inline VistaReporte* reporte(TesmivarApp& ventana)
{
    return ventana.frame_resultados_div->findChild<VistaReporte*>(QStringLiteral("txt_reporte"));
}

inline QString texto_del_reporte(TesmivarApp& ventana)
{
    VistaReporte* caja = reporte(ventana);
    return caja == nullptr ? QString() : caja->texto();
}

// Opens the list of `lista` from the test's side; no list, nothing happens. The window itself needs
// no such call: a read-only list opens on a press anywhere on it, its text included.
inline void desplegar_lista(QComboBox* lista)
{
    if (lista != nullptr)
        lista->showPopup();
}

// The text of the next message box that shows, from whatever opens it later on, closed as soon as
// it shows; `texto` must outlive it.
inline void cerrar_aviso_al_aparecer(QString* texto)
{
    auto* sondeo = new QTimer(qApp);
    QObject::connect(sondeo, &QTimer::timeout, [sondeo, texto] {
        if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *texto = caja->text();
            caja->accept();
            sondeo->deleteLater();
        }
    });
    sondeo->start(10);
}

// Title and text of the modal message box that `accion` opens, closed as soon as it shows.
inline std::pair<QString, QString> mensaje_modal(const std::function<void()>& accion)
{
    std::pair<QString, QString> visto;
    QTimer::singleShot(0, [&] {
        if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            visto = {caja->windowTitle(), caja->text()};
            caja->accept();
        }
    });
    accion();
    return visto;
}

// The contrast ratio of two colours, as the web's accessibility guidelines reckon it.
inline double contraste(const QColor& a, const QColor& b)
{
    const auto luminancia = [](const QColor& c) {
        const auto lineal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lineal(c.redF()) + 0.7152 * lineal(c.greenF()) + 0.0722 * lineal(c.blueF());
    };
    const double la = luminancia(a), lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
