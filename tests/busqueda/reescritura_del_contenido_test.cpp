// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// How new content is made: stretches that do not change copied from file to file, and a file
// that proves not to be UTF-8 made again from its start in its own encoding.

#include "escritura/reescritura.h"

#include "descriptor.h"
#include "escritura/diario.h"
#include "escritura/reemplazo.h"
#include "pasada/pasada.h"

#include "directorio_temporal.h"
#include "proceso_hijo.h"
#include "reescritura_de_prueba.h"
#include "utf16_de_prueba.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include <fcntl.h>

#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The stretches of a large file that a replace keeps as they are go from file to file by the
// system's copy, each handed on once it is a piece long at most, and where the system copies only
// part, or refuses, or stops half way, through memory: the new bytes are the same every way. A
// copy that fails for want of room leaves the old file.
// Long: one table of the ways the system's copy may behave, over one large file written out by
// hand.
TEST(Reescritura, LosTramosQueNoCambianSeCopianDeArchivoAArchivo)
{
    auto repetido = [](std::string_view linea) {
        std::string r;
        while (r.size() < (std::size_t(150) << 10))
            r += linea;
        return r;
    };
    const std::string relleno = repetido("línea sin nada\r\n");
    const std::string relleno_heredado = repetido("l\xEDnea sin nada \xE9\r\n");
    std::u16string relleno16;
    while (2 * relleno16.size() < (std::size_t(150) << 10))
        relleno16 += u"cosas y más cosas\n";
    struct Archivo {
        const char* nombre;
        std::string bytes;
        // The new bytes, written out by hand where given.
        std::string escrito = {};
    };
    const Archivo archivos[] = {
        {"utf8 con marca", "\xEF\xBB\xBF" "año" + relleno + "año " + relleno + relleno + "y el año",
         "\xEF\xBB\xBF" "mes" + relleno + "mes " + relleno + relleno + "y el mes"},
        {"windows-1252", "\xE9" "a\xF1o\xE9" + relleno_heredado.substr(0, 100000) + "\x93" "a\xF1o\x94" +
                             relleno_heredado.substr(0, 90000)},
        {"utf16 le", utf16(u"año" + relleno16 + u"el año\r\n" + relleno16)},
    };
    // Each copy is told how many calls came before it in this rewrite.
    using Copiar = std::function<std::int64_t(int origen, std::uint64_t desde, int destino, std::size_t largo, int antes)>;
    struct Copia {
        const char* nombre;
        Copiar copiar;
        bool copia_el_sistema;
    };
    const Copia copias[] = {
        {"el sistema copia",
         [](int o, std::uint64_t d, int f, std::size_t largo, int) {
             return operaciones_del_sistema().copiar(o, d, f, largo);
         },
         true},
        {"de a poco",
         [](int o, std::uint64_t d, int f, std::size_t largo, int) {
             return operaciones_del_sistema().copiar(o, d, f, std::min<std::size_t>(largo, 3000));
         },
         true},
        {"sin copia del sistema",
         [](int, std::uint64_t, int, std::size_t, int) -> std::int64_t {
             errno = ENOSYS;
             return -1;
         },
         false},
        {"se corta a medias",
         [](int o, std::uint64_t d, int f, std::size_t largo, int antes) -> std::int64_t {
             if (antes == 0)
                 return operaciones_del_sistema().copiar(o, d, f, largo / 2);
             errno = EXDEV;
             return -1;
         },
         true},
    };
    const Patron patron("año", true);
    // Smaller than the files: a file that fits in one piece is written as bytes.
    const std::size_t bloque = std::size_t(64) << 10;
    for (const auto& [nombre, bytes, escrito] : archivos) {
        const std::string esperado = !escrito.empty() ? escrito : contenido_reemplazado(bytes, patron, "mes").value();
        ASSERT_NE(esperado, bytes);
        for (const Copia& copia : copias) {
            SCOPED_TRACE(std::string(nombre) + ", " + copia.nombre);
            DirectorioTemporal dir;
            dir.crear("f", bytes);
            std::uint64_t copiados = 0;
            int llamadas = 0;
            OperacionesDelSistema ops = operaciones_del_sistema();
            ops.copiar = [&](int o, std::uint64_t d, int f, std::size_t largo) {
                const std::int64_t n = copia.copiar(o, d, f, largo, llamadas++);
                copiados += static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0));
                return n;
            };
            std::uint64_t mayor_tramo = 0;
            const ContenidoNuevo reemplazado = [&](int origen, const SalidaDeContenido& salida) {
                const SalidaDeContenido midiendo{salida.escribir, [&](std::uint64_t desde, std::uint64_t largo) {
                                                     mayor_tramo = std::max(mayor_tramo, largo);
                                                     return salida.conservar(desde, largo);
                                                 },
                                                 salida.reiniciar};
                return escribir_reemplazado(origen, patron, "mes", midiendo, bloque);
            };
            EXPECT_EQ(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), reemplazado, ops), Desenlace::hecha);
            EXPECT_TRUE(dir.leer("f") == esperado);
            EXPECT_EQ(copiados > 0, copia.copia_el_sistema) << copiados;
            EXPECT_GT(mayor_tramo, 0u);
            EXPECT_LE(mayor_tramo, bloque);
            EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
        }
        SCOPED_TRACE(std::string(nombre) + ", disco lleno al copiar");
        DirectorioTemporal dir;
        dir.crear("f", bytes);
        OperacionesDelSistema lleno = operaciones_del_sistema();
        lleno.copiar = [](int, std::uint64_t, int, std::size_t) -> std::int64_t {
            errno = ENOSPC;
            return -1;
        };
        const ContenidoNuevo reemplazado = [&](int origen, const SalidaDeContenido& salida) {
            return escribir_reemplazado(origen, patron, "mes", salida, bloque);
        };
        EXPECT_EQ(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), reemplazado, lleno), Desenlace::disco_lleno);
        EXPECT_TRUE(dir.leer("f") == bytes);
        EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
    }
}

// A file is read once while its new content is made as for UTF-8, the verdict examined on the
// same reads. A byte that rules UTF-8 out, even pieces later or as the file's last, makes the
// content again from the start in the file's own encoding, or refuses the file; the progress
// counts each byte once.
TEST(Reescritura, UnArchivoQueNoEraUtf8SeHaceDeNuevoDesdeElPrincipio)
{
    std::string relleno;
    while (relleno.size() < (std::size_t(200) << 10))
        relleno += "línea sin nada, pero larga\n";
    struct Caso {
        const char* nombre;
        std::string bytes;
        const char* reemplazo;
        Desenlace desenlace;
        // The new bytes, written out by hand where given.
        std::string escrito = {};
    };
    const Caso casos[] = {
        {"todo utf-8", "año " + relleno + "y el año", "mês", Desenlace::hecha},
        {"un byte heredado tras varios bloques", "año " + relleno + "\xE9 y el año", "mês", Desenlace::hecha,
         "m\xEAs " + relleno + "\xE9 y el m\xEAs"},
        {"una secuencia cortada por el final", "año " + relleno + "y el año\xC3", "mês", Desenlace::hecha},
        {"heredado, con un reemplazo vacío", "año " + relleno + "\xE9 y el año", "", Desenlace::hecha},
        {"utf-16 por su marca", std::string("\xFF\xFE" "a\0\xF1\0o\0", 8) + relleno, "mês", Desenlace::hecha},
        {"un NUL tras varios bloques", "año " + relleno + std::string("\0", 1), "mês", Desenlace::archivo_binario},
        {"heredado, sin lugar para el reemplazo", "año " + relleno + "\xE9", "Ω", Desenlace::no_representable},
        {"heredado, un reemplazo que junta CR y LF", "año\n" + relleno + "\xE9", "x\r", Desenlace::cambiaria_vecinos},
    };
    const Patron patron("año", true);
    const std::size_t bloque = std::size_t(16) << 10;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        DirectorioTemporal dir;
        dir.crear("f", caso.bytes);
        std::atomic<std::uint64_t> avance{0};
        const ContenidoNuevo reemplazado = [&](int origen, const SalidaDeContenido& salida) {
            return escribir_reemplazado(origen, patron, caso.reemplazo, salida, bloque,
                                        [&](std::uint64_t n) { avance += n; });
        };
        EXPECT_EQ(reescribir_archivo(dir / "f", identidad_actual(dir / "f"), reemplazado), caso.desenlace);
        const std::optional<std::string> esperado = !caso.escrito.empty()
                                                        ? caso.escrito
                                                        : contenido_reemplazado(caso.bytes, patron, caso.reemplazo);
        EXPECT_EQ(esperado.has_value(), caso.desenlace == Desenlace::hecha);
        EXPECT_TRUE(dir.leer("f") == esperado.value_or(caso.bytes));
        EXPECT_EQ(dir.nombres(), std::vector<std::string>{"f"});
        if (caso.desenlace == Desenlace::hecha) {
            EXPECT_EQ(avance.load(), caso.bytes.size());
        }
    }
}

} // namespace
