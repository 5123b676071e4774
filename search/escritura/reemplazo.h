// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Building the new content of a file in which every occurrence of the search text is replaced,
// left to right, without overlap, the scan going on after each inserted replacement, which is
// never searched again. The replacement text is inserted literally.
//
// Every rewrite is byte for byte: only the bytes of each replaced occurrence change. Line ends
// (mixed ones too), the byte-order mark, whether the last line has an end, and every byte outside
// an occurrence stay exactly as they were. The file is read as the search reads it
// (texto/codificacion.h), and the replacement text is written in the file's own encoding: UTF-16 of the
// file's byte order; UTF-8 in a file whose bytes are all valid UTF-8; Windows-1252 in any other.
// A file is refused, and kept as it is, when the replacement holds a character its encoding
// cannot hold (Greek into a Windows-1252 page: never a "?", never a file of two encodings), and
// when it is binary (a NUL byte and no UTF-16 mark): images, PDFs and archives locate their
// bytes by offset, which a replacement of another length would shift.
//
// The content can be given whole or piece by piece, cut anywhere: the result is the same bytes.
// Piece by piece, memory stays bounded by the piece and not by the file.

#include "coincidencia.h"
#include "escritura/reescritura.h"
#include "texto/codificacion.h"
#include "resultado.h"
#include "sistema_archivos.h"

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How much of a file a rewrite reads at once.
inline constexpr std::size_t pieza_de_reemplazo = std::size_t(4) << 20;

// `texto` (valid UTF-8) with every occurrence of the pattern replaced by `reemplazo`.
// Example: case not mattering, "ABC aBc abc" with abc → XyZ gives "XyZ XyZ XyZ".
std::string reemplazar_todo(std::string_view texto, const Patron& patron, std::string_view reemplazo);

// `texto` (UTF-8) as bytes of a file of encoding `codificacion`, or nothing when that encoding
// cannot hold one of its characters or the file is binary.
// Example: "adiós" gives "adi\xF3s" for Windows-1252; "Ω" gives nothing.
std::optional<std::string> codificar_para(std::string_view texto, Codificacion codificacion);

// The replacement of one file fed piece by piece. `reemplazo` is UTF-8 that the file's encoding
// can hold (codificar_para). Read again, the new bytes must say the old text with its occurrences
// replaced; only the bytes at the edges of each occurrence, and the first bytes of the file, can
// read otherwise, so the new content is not read from disk again. In every file, where the new
// bytes meet at an edge, a CR before an LF would be one line end and, in UTF-16, a high surrogate
// before a low one a pair; and the first bytes of a file without a mark must not make one. In a
// page read as Windows-1252 the new bytes are read again as they are made, unless the replacement
// is ASCII and not empty. `cambia_vecinos()` tells when any of them would read otherwise.
// Examples: "uno\rX\ndos" with X → "" would write "uno\r\ndos", one line end for two;
// "X\xEF\xBB\xBFX" with X → "" would start with a UTF-8 mark; in a Windows-1252 page,
// "\x93CAFE\x94" with CAFE → CAFÉ would write "C9 94", which reads as one UTF-8 character.
class ReemplazoEnCurso {
public:
    ReemplazoEnCurso(const Patron& patron, std::string_view reemplazo, Codificacion codificacion);

    // Takes the next piece and appends to `salida` the new bytes of all that can already be
    // decided; the rest is held back: at most the bytes of one occurrence
    // (`Patron::largo_maximo_de_ocurrencia`), a cut character, and a CR until the next byte tells
    // its line end.
    void agregar(std::string_view bytes, std::string& salida);
    // Appends what was held back: the file ended.
    void terminar(std::string& salida);

    // From here on, each stretch of old bytes kept as they are and at least `minimo` long goes to
    // `conservar` (its offset among the bytes fed, and its length) instead of into `salida`, whose
    // bytes come before it. Not where the new bytes are read again, which must all pass here. A
    // `conservar` that returns false stops the replacement: `detenido()`.
    void apartar_tramos(std::function<bool(std::uint64_t desde, std::uint64_t largo)> conservar, std::size_t minimo);
    bool detenido() const { return parado; }

    // How many occurrences were replaced so far, and whether any of them by other bytes.
    std::uint64_t reemplazadas() const { return cuantas; }
    bool cambia() const { return cambio; }
    // Whether the new bytes made so far, read again, say something else than the old text with
    // its occurrences replaced; once the file ended, whether they do at all.
    bool cambia_vecinos() const { return vecinos; }

private:
    // Hands on the file's mark, if any, at its start: false while too few bytes came to tell.
    bool pasar_la_marca(bool final, std::string& salida);
    void decidir(bool final, std::string& salida);
    // Keeps crudo's bytes from `desde` to `hasta` as they are.
    void mantener(std::size_t desde, std::size_t hasta, std::string& salida);
    // Takes note of `nuevos`, the next new bytes of text, `empalme` when they do not continue the
    // old bytes kept just before them: there they must not join what comes before.
    void anotar(std::string_view nuevos, bool empalme);
    // Reads again `nuevos`, the next new bytes, and compares them with `esperado`.
    void comprobar(std::string_view nuevos, bool final);

    const Patron& patron;
    std::size_t largo_maximo;
    std::string reemplazo;
    Codificacion codificacion;
    bool es_utf8;
    // The start of the file: its mark, not yet passed.
    bool al_inicio = true;
    // Bytes of the file not yet decided, and where they start among those fed.
    std::string crudo;
    std::uint64_t inicio_de_crudo = 0;
    std::function<bool(std::uint64_t, std::uint64_t)> conservar;
    std::size_t tramo_minimo = 0;
    bool parado = false;
    std::string texto;
    std::vector<std::uint32_t> origen;
    std::uint64_t cuantas = 0;
    bool cambio = false;
    // What `anotar` needs: the last code unit of the new text so far (a byte but in UTF-16), where
    // among the bytes fed the old bytes kept last end (`sin_mantener` after a replacement), and,
    // in a file without a mark, its first new bytes while they could still make one.
    static constexpr std::uint64_t sin_mantener = ~std::uint64_t(0);
    std::optional<char16_t> ultima_unidad;
    std::uint64_t fin_mantenido = sin_mantener;
    bool marca_por_comprobar = false;
    std::string primeros_nuevos;
    // The reading again of the new bytes of a page read as Windows-1252: the replacement as text,
    // with its line ends as LF; the text the new bytes must read as, not yet compared; the new
    // bytes not yet read, and what they read as.
    bool comprobar_vecinos;
    std::string reemplazo_como_texto;
    std::string esperado;
    std::string nuevos_sin_leer;
    std::string leido_de_nuevo;
    std::vector<std::uint32_t> descartado;
    bool vecinos = false;
};

// The new bytes of a file whose current bytes are `bytes`, under the policy above, or nothing
// when the file is refused (`rechazo`, when given, then says why: `archivo_binario`,
// `no_representable` or `cambiaria_vecinos`).
// Example: "a\r\nb\rc" with b → x gives "a\r\nx\rc"; "\xE9a\r\n" with a → ó gives "\xE9\xF3\r\n".
std::optional<std::string> contenido_reemplazado(std::string_view bytes, const Patron& patron, std::string_view reemplazo,
                                                 Desenlace* rechazo = nullptr);

// Hands to `salida`, piece by piece, the new content of the open regular file `origen`, which it
// reads from its start `tamano_de_bloque` bytes at a time, supposing it UTF-8 while it tells what
// its bytes are; a file that proves otherwise is read on to its end, and its content starts again
// (`salida.reiniciar`). Long stretches it keeps go to `salida.conservar` where there is one.
// Says what came of it: `hecho`; `sin_cambios` when the new bytes are the old ones, noted
// `solo_dentro_de_caracter` when no occurrence was found at all; `rechazado` with why
// (`archivo_binario`, `no_representable`, `cambiaria_vecinos`), what was handed on then not to be
// kept; `lectura_fallida` with the error number; `salida_fallida` when `salida` returned false,
// which keeps its own cause. Throws std::bad_alloc when memory runs out.
// `avance`, when given, is told each stretch of the file whose new content was made, each byte
// once: the file's size in all, in the end.
DesenlaceDelContenido escribir_reemplazado(ManejoNativo origen, const Patron& patron, std::string_view reemplazo,
                                           const SalidaDeContenido& salida,
                                           std::size_t tamano_de_bloque = pieza_de_reemplazo,
                                           const std::function<void(std::uint64_t bytes)>& avance = nullptr);
