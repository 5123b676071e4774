// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Building the new content of a file in which every occurrence of the search text is replaced,
// left to right, without overlap, the scan going on after each inserted replacement, which is
// never searched again. The replacement text is inserted literally.
//
// Two policies, chosen by the file's bytes:
// - a file that is valid UTF-8 without NUL bytes is text: it is read as the pass reads it, and
//   every line end (LF, CR LF, lone CR) comes back as the platform's separator;
// - any other file (a stray Latin-1 byte, a binary file) is kept byte for byte: only the bytes
//   of each replaced occurrence change, its line ends and undecodable bytes stay as they were,
//   and an occurrence whose bytes are interrupted by undecodable bytes (inside it, or inside a
//   line end it takes in, as in "\r\xFF\n") is left unchanged.
//
// The content can be given whole or piece by piece, cut anywhere: the result is the same bytes.
// Piece by piece, memory stays bounded by the piece and not by the file.

#include "coincidencia.h"
#include "sistema_archivos.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
inline constexpr std::string_view separador_de_linea = "\r\n";
#else
inline constexpr std::string_view separador_de_linea = "\n";
#endif

// How much of a file a rewrite reads at once.
inline constexpr std::size_t pieza_de_reemplazo = std::size_t(4) << 20;

// `texto` (valid UTF-8) with every occurrence of the pattern replaced by `reemplazo`.
// Example: case not mattering, "ABC aBc abc" with abc → XyZ gives "XyZ XyZ XyZ".
std::string reemplazar_todo(std::string_view texto, const Patron& patron, std::string_view reemplazo);

// Tells, piece by piece, whether a file's bytes are text for the replacement: valid UTF-8 without
// NUL. A sequence cut by the end of a piece is judged with the next one.
class ExamenDeTexto {
public:
    void agregar(std::string_view trozo);
    // The verdict on all the pieces given; call once the file ended.
    bool es_texto() const;

private:
    std::string pendiente;
    bool valido = true;
};

// The replacement of one file fed piece by piece. `es_texto` chooses the policy (ExamenDeTexto
// over the whole file).
class ReemplazoEnCurso {
public:
    ReemplazoEnCurso(const Patron& patron, std::string_view reemplazo, bool es_texto,
                     std::string_view separador = separador_de_linea);

    // Takes the next piece and appends to `salida` the new bytes of all that can already be
    // decided; the rest is held back: at most the bytes of one occurrence
    // (`Patron::largo_maximo_de_ocurrencia`), a cut sequence, and a
    // CR with the undecodable bytes after it until what follows them tells the line end.
    void agregar(std::string_view trozo, std::string& salida);
    // Appends what was held back: the file ended.
    void terminar(std::string& salida);

private:
    void decidir_texto(bool final, std::string& salida);
    // Decides what it can of `crudo` and drops it from there.
    void decidir_bytes(bool final, std::string& salida);
    // Decides one line of `crudo` from `inicio`, `contenido` bytes long then its line end of
    // `largo_fin` bytes, or, when not `completa`, the part of a line that can be decided now.
    // Returns where in `crudo` the undecided part starts.
    std::size_t decidir_linea(std::size_t inicio, std::size_t contenido, std::size_t largo_fin, bool completa,
                              std::string& salida);
    void emitir_texto(std::string_view texto, std::string& salida) const;

    const Patron& patron;
    std::size_t largo_maximo;
    std::string reemplazo;
    bool es_texto;
    std::string separador;
    // Bytes of the file not yet decided: raw for the byte-for-byte policy; for text, the raw
    // tail (a cut sequence, a CR whose LF may follow) waiting to be read.
    std::string crudo;
    // Text policy: the text read and not yet decided.
    std::string texto;
    // Byte-for-byte policy: characters whose bytes were already written, because undecodable
    // bytes follow them, so that no occurrence taking them in is ever replaced.
    std::string emitidos;
    std::string decodificada;
    std::vector<std::size_t> origen;
};

// The new bytes of a file whose current bytes are `bytes`, under the two policies above, with
// `separador` as the line separator of text files. `patron` must come from a non-empty text.
// Example: "a\r\nb\rc" with b → x gives "a\nx\nc" for separator "\n"; "\xE9a\r\n" with a → o
// gives "\xE9o\r\n".
std::string contenido_reemplazado(std::string_view bytes, const Patron& patron, std::string_view reemplazo,
                                  std::string_view separador = separador_de_linea);

// Writes through `escribir`, piece by piece, the new content of the open regular file `origen`,
// which it reads twice from its start (first to choose the policy), `tamano_de_pieza` bytes at a
// time. Returns 0, or the error number of a failed read, or -1 when `escribir` returned false
// (which then keeps its own cause). Throws std::bad_alloc when memory runs out.
int escribir_reemplazado(ManejoNativo origen, const Patron& patron, std::string_view reemplazo,
                         const std::function<bool(std::string_view)>& escribir,
                         std::size_t tamano_de_pieza = pieza_de_reemplazo,
                         std::string_view separador = separador_de_linea);
