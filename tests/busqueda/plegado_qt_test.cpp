// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "plegado.h"

#include <QChar>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The character alone, as QString. Not through `QString::fromUcs4`, which takes a leading U+FEFF
// for a byte order mark and drops it.
QString texto_de(char32_t c)
{
    return QStringView(QChar::fromUcs4(c)).toString();
}

// Bytes in hexadecimal, so that a difference in an invisible character still shows.
std::string hex(std::string_view bytes)
{
    std::string r;
    char b[4];
    for (const char byte : bytes) {
        std::snprintf(b, sizeof b, "%02X ", static_cast<unsigned char>(byte));
        r += b;
    }
    return r.empty() ? "(nada)" : r.substr(0, r.size() - 1);
}

bool qt_lo_conoce(char32_t c)
{
    return QChar::unicodeVersion(c) != QChar::Unicode_Unassigned;
}

// The folding the engine used to take from QtCore: the character on its own through QString's
// full lower-case mapping, with final sigma taken as sigma. The generated table must give the
// same for every character both know. Qt's tables may be of an older Unicode version than the
// generated data, so a character Qt has never heard of is left out, and so is one whose folded
// form holds such a character (a capital that gained its small letter later).
TEST(PlegadoQt, LaTablaGeneradaCoincideConLaDeQtEnTodoCaracterQueAmbosConocen)
{
    int comparados = 0;
    int diferencias = 0;
    std::string primeras;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if ((c >= 0xD800 && c <= 0xDFFF) || !qt_lo_conoce(c))
            continue;
        const std::string caracter = texto_de(c).toStdString();
        const std::string_view forma = plegado_de(caracter);
        const QString forma_en_qt = QString::fromStdString(std::string(forma));
        bool forma_conocida = true;
        for (const char32_t d : forma_en_qt.toUcs4())
            forma_conocida = forma_conocida && qt_lo_conoce(d);
        if (!forma_conocida)
            continue;
        const char32_t objetivo = c == 0x03C2 ? char32_t(0x03C3) : c;
        const std::string esperada = texto_de(objetivo).toLower().toStdString();
        ++comparados;
        if (forma == esperada)
            continue;
        if (++diferencias <= 10) {
            char punto[16];
            std::snprintf(punto, sizeof punto, "U+%04X", static_cast<unsigned>(c));
            primeras += std::string(punto) + ": tabla " + hex(forma) + ", Qt " + hex(esperada) + "\n";
        }
    }
    // Guards the skip rule: Qt knows far more than the Basic Multilingual Plane's worth.
    EXPECT_GT(comparados, 0x10000);
    EXPECT_EQ(diferencias, 0) << "Unicode de Qt: " << QChar::currentUnicodeVersion() << ", primeras diferencias:\n"
                              << primeras;
}

} // namespace
