// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Fuzz target: reading (block by block, and whole in memory), the line test and the replacement
// against the slow reference model.
// Input: first byte = flags (bit 0: case matters; bits 1-3: the search text's length - 1; bits
// 4-7: the size of the small buffers and pieces); then the search text; the rest is the file's
// content, in any encoding (a UTF-16 mark makes it UTF-16). The model folds the characters of its
// own table itself, any other through QtCore's lower-case mapping where QtCore is at hand, so that
// neither side's folding comes from the engine's table.

#include "coincidencia.h"
#include "lectura/lectura_archivo.h"
#include "texto/codificacion.h"
#include "texto/utf8.h"
#include "modelo_referencia.h"
#include "plegado.h"
#include "escritura/reemplazo.h"
#include "reemplazo_por_trozos.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#if defined(TESMIVAR_CON_QT)
#include <QChar>
#include <QList>
#include <QString>
#endif

namespace {

void falla_si(bool condicion)
{
    if (condicion)
        std::abort();
}

} // namespace

// Long: the fuzzer's one entry decodes an input, then searches and replaces it and checks each
// property against the model in turn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo)
{
    if (largo < 2)
        return 0;
    const bool sensible = datos[0] & 1;
    const std::size_t largo_aguja = 1 + (datos[0] >> 1) % 8;
    if (largo < 1 + largo_aguja)
        return 0;
    const std::string aguja_cruda(reinterpret_cast<const char*>(datos + 1), largo_aguja);
    const std::string contenido(reinterpret_cast<const char*>(datos + 1 + largo_aguja), largo - 1 - largo_aguja);

    falla_si(es_utf8_valido(contenido) != referencia::valido(contenido));
    // The search text as the pass takes it: a stray byte is its Windows-1252 character.
    std::string aguja;
    for (const auto& c : referencia::caracteres(aguja_cruda))
        aguja += c;
    const Patron patron(aguja, sensible);

    // The line test, through a real file descriptor as the pass reads it.
    const int d = ::memfd_create("fuzz", 0);
    if (d < 0)
        return 0;
    falla_si(::write(d, contenido.data(), contenido.size()) != static_cast<ssize_t>(contenido.size()));
    referencia::plegado_fuera_de_tabla = [](const std::string& c) {
#if defined(TESMIVAR_CON_QT)
        // Qt's data may be of an older Unicode than the engine's: what Qt does not know is left
        // to the engine.
        const QString q = QString::fromUtf8(c.data(), static_cast<qsizetype>(c.size()));
        const auto ucs4 = q.toUcs4();
        if (ucs4.size() == 1 && QChar::unicodeVersion(ucs4[0]) != QChar::Unicode_Unassigned && ucs4[0] != 0xFEFF)
            return ucs4[0] == 0x03C2 ? std::string("\xCF\x83") : q.toLower().toStdString();
#endif
        return std::string(plegado_de(c));
    };
    const std::vector<std::uint64_t> del_modelo = referencia::lineas_que_coinciden(contenido, aguja, sensible);
    const Lineas esperadas(del_modelo.begin(), del_modelo.end());
    std::vector<char> memoria;
    const BusquedaEnTrozo b = buscar_en_trozo(patron, d, {}, memoria);
    falla_si(b.fallo || b.lineas != esperadas);
    // Again with buffers of 16 to 61 bytes and pieces of a few dozen, so that the edges between
    // reads and pieces fall everywhere.
    const std::size_t pequeno = 16 + std::size_t(datos[0] >> 4) * 3;
    const TamanosLectura tamanos{pequeno, 64, pequeno + 7};
    std::vector<BusquedaEnTrozo> trozos;
    std::vector<char> memoria_pequena;
    for (const Trozo& t : trocear(d, contenido.size(), tamanos.tamano_de_trozo, codificacion_por_marca(contenido)))
        trozos.push_back(buscar_en_trozo(patron, d, t, memoria_pequena, tamanos));
    ::close(d);
    falla_si(unir_trozos(trozos) != esperadas);
    // A small file that a batch read whole is searched in memory.
    falla_si(buscar_en_contenido(patron, contenido).lineas != esperadas);

    // The replacement against the model, byte for byte or refused alike: a replacement that every
    // encoding holds, one that Windows-1252 holds, one it does not, an empty one, ones that start
    // or end with a line end and one that starts with U+FEFF.
    const char* const reemplazos[] = {"<R>", "adi\xC3\xB3s", "\xCE\xA9", "",
                                      "\r", "\n", "x\r", "\nx", "\xEF\xBB\xBF" "x"};
    const std::string reemplazo = reemplazos[largo % std::size(reemplazos)];
    const std::optional<std::string> entero = contenido_reemplazado(contenido, patron, reemplazo);
    falla_si(entero != referencia::reemplazo_de_referencia(contenido, aguja, sensible, reemplazo));
    // Fed in pieces, whatever holds back at their ends, it gives the same bytes as whole, or
    // refuses the file as whole; so too with the stretches it keeps handed off by where they
    // stand in the file.
    const std::size_t trozo = 1 + datos[0] % 5;
    ExamenDeCodificacion examen;
    for (std::size_t i = 0; i < contenido.size(); i += trozo)
        examen.agregar(std::string_view(contenido).substr(i, trozo));
    falla_si(reemplazo_por_trozos(patron, reemplazo, examen.veredicto(), contenido, trozo) != entero);
    falla_si(reemplazo_por_trozos(patron, reemplazo, examen.veredicto(), contenido, trozo, 1 + datos[0] % 3) !=
             entero);
    return 0;
}
