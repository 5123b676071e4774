// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Helpers for driving the real window under the offscreen platform.

#include "directorio_temporal.h"
#include "tesmivar_app.h"

#include <filesystem>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QPlainTextEdit>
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
inline void pulsar_buscar(TesmivarApp& ventana) { QTest::mouseClick(ventana.btn_buscar, Qt::LeftButton); }

// The report box of the last pass, or null before the first one.
inline QPlainTextEdit* reporte(TesmivarApp& ventana)
{
    return ventana.frame_resultados_div->findChild<QPlainTextEdit*>(QStringLiteral("txt_reporte"));
}

inline QString texto_del_reporte(TesmivarApp& ventana)
{
    QPlainTextEdit* caja = reporte(ventana);
    return caja == nullptr ? QString() : caja->toPlainText();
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
