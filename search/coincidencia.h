// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The search text as a matcher over buffers it is given: whether a line holds the text, where
// the next occurrence in a text starts, and which lines of a buffer of whole lines hold it. It
// reads no file and counts no lines. With case not mattering, both sides are compared through
// their folded form (plegado.h). The replacement uses the very same matcher; it only replaces
// whole characters, so a text that matches part of one character's folded form (an "i" inside
// the "i" U+0307 of U+0130) lists the line but leaves that character as it is.

#include "busqueda_bytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Patron {
public:
    // `texto_buscar` is valid UTF-8 and not empty: an empty text would match every line, and the
    // pass never asks for that (it examines nothing instead). Throws std::invalid_argument if empty.
    Patron(std::string_view texto_buscar, bool case_sensitive);

    // True when `linea` (decoded text, its line end given as one LF if at all) holds the search
    // text, after folding both when case does not matter.
    bool linea_coincide(std::string_view linea) const;

    // Length of the run of whole characters starting at `texto` that matches the search text,
    // or nothing. `texto` must be valid UTF-8 and start on a character.
    std::optional<std::size_t> coincide_al_inicio(std::string_view texto) const;

    // The first occurrence at or after `desde` in `texto` (valid UTF-8, `desde` on a character),
    // as [inicio, fin) in bytes, or nothing. Case not mattering, an occurrence is a run of whole
    // characters whose folded form equals the folded search text.
    // Example: "İ" in "xİy" is [1, 3) for a search for "İ" and none for a search for "i".
    std::optional<std::pair<std::size_t, std::size_t>> siguiente_ocurrencia(std::string_view texto,
                                                                            std::size_t desde) const;

    // True when the search text holds a line end, so that a line must be tested with its own.
    bool incluye_fin_de_linea() const { return !sin_fin_de_linea; }
    // True when a buffer of whole lines that is valid UTF-8 can be searched in its raw bytes
    // (`LineasConTexto`); otherwise each decoded line goes through `linea_coincide`.
    bool busca_en_bytes() const { return sin_fin_de_linea && (con_crudo || !disparadores.empty()); }
    // True when, besides, the text is ASCII once folded: it can be found in the undecoded bytes
    // of a file without a UTF-16 mark, where every byte outside UTF-8 stands for a character above
    // ASCII, and so neither makes nor breaks a match (`LineasConTexto` with `sin_decodificar`).
    bool busca_sin_decodificar() const { return busca_en_bytes() && buscado_ascii && !disparador_al_inicio; }
    // The most bytes of text one occurrence can take: a character folds into one or more.
    std::size_t largo_maximo_de_ocurrencia() const { return sensible ? buscado.size() : 4 * buscado.size(); }

private:
    friend class LineasConTexto;
    friend class TextoEnTrozos;

    // The next raw match of the compared text at or after `desde` (ASCII letters without case when
    // case does not matter).
    std::size_t buscar_crudo(std::string_view texto, std::size_t desde) const;
    void preparar_disparadores();
    // True when the folded form of `texto` (valid UTF-8) starts with the folded search text.
    bool plegado_empieza_con_buscado(std::string_view texto) const;

    bool sensible;
    std::string buscado;
    Sonda sonda;
    // True when the text holds no CR or LF, so that it can never cross a line end and can be
    // looked for in the raw bytes of a block instead of line by line.
    bool sin_fin_de_linea;
    bool buscado_ascii;
    // True when a raw match of the compared text is a match of the line: case matters, or the
    // folded text is ASCII, which only ASCII letters and the characters below give.
    bool con_crudo;
    // With case not mattering: UTF-8 characters whose presence makes a line worth folding whole.
    // For an ASCII text, those above ASCII that fold into its letters (KELVIN SIGN into "k");
    // for any other, those that fold into its rarest character.
    std::vector<std::string> disparadores;
    std::vector<Sonda> sondas_disparadores;
    // The triggers are the folded text's first character: a match starts exactly at one.
    bool disparador_al_inicio = false;
};

// The lines of one buffer that hold the search text, one after the other, for a pattern whose
// `busca_en_bytes()` is true. The buffer is decoded text made of whole lines, so every CR and LF
// in it belongs to a line end; or, `sin_decodificar` and `busca_sin_decodificar()`, the bytes of
// whole lines of a file without a UTF-16 mark, each line decoded only when it must be folded.
// Candidates are found in the raw bytes and remembered, so the buffer is scanned once however
// many lines are asked for.
class LineasConTexto {
public:
    LineasConTexto(const Patron& patron, std::string_view bloque, bool sin_decodificar = false);

    // The first line that starts at or after `desde` (a line start) and holds the text: its start
    // and the position of its line end (the buffer's end for a last line without one).
    std::optional<std::pair<std::size_t, std::size_t>> siguiente(std::size_t desde);

private:
    const Patron& patron;
    std::string_view bloque;
    bool sin_decodificar;
    std::size_t proximo_crudo;
    std::vector<std::size_t> proximo_disparador;
};

// Whether a text that comes in pieces (a line longer than any buffer) holds the search text.
// Only the end that a match may still need is kept between pieces, and no piece is copied.
class TextoEnTrozos {
public:
    explicit TextoEnTrozos(const Patron& patron) : patron(patron) {}

    // The next piece: decoded, whole characters.
    void anadir(std::string_view decodificado);
    bool contiene() const { return encontrado; }
    // Ready for another text.
    void reiniciar()
    {
        encontrado = false;
        cola.clear();
    }

private:
    const Patron& patron;
    bool encontrado = false;
    // The end of the text so far that a match may still need, as it came (not folded).
    std::string cola;
    std::string costura;
};
