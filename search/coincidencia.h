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
#include "texto/codificacion.h"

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
    // True when, besides, it can be found in the undecoded bytes of a file without a UTF-16 mark
    // (`LineasConTexto` with `sin_decodificar`): a text that is ASCII once folded, which no byte
    // outside UTF-8 (a character above ASCII) makes or breaks; or one whose first characters can
    // be written there in a few ways only (`formas`).
    bool busca_sin_decodificar() const
    {
        return busca_en_bytes() && ((buscado_ascii && !disparador_al_inicio) || !formas[0].agujas.empty());
    }
    // True when it can be found in the code units of a UTF-16 file without decoding them: its
    // first characters have few ways to be written there (`formas`).
    bool busca_en_utf16_sin_decodificar() const { return busca_en_bytes() && !formas[1].agujas.empty(); }
    // The most bytes of text one occurrence can take: a character folds into one or more.
    std::size_t largo_maximo_de_ocurrencia() const { return sensible ? buscado.size() : 4 * buscado.size(); }

private:
    friend class LineasConTexto;
    friend class TextoEnTrozos;

    // The next raw match of the compared text at or after `desde` (ASCII letters without case when
    // case does not matter).
    std::size_t buscar_crudo(std::string_view texto, std::size_t desde) const;
    void preparar_disparadores();
    // The ways of writing the text's start in the undecoded bytes of each kind of file (`formas`).
    void preparar_formas();
    const VariasAgujas& formas_en(Codificacion codificacion) const
    {
        return formas[codificacion == Codificacion::utf16le ? 1 : codificacion == Codificacion::utf16be ? 2 : 0];
    }
    // True when the folded form of `texto` (valid UTF-8) starts with the folded search text.
    bool plegado_empieza_con_buscado(std::string_view texto) const;
    // True when the text read from `i` of `bytes` (those of whole lines of a file read in
    // `codificacion`, `i` starting a character) starts with the search text, folded when case does
    // not matter.
    bool empieza_en_bytes(std::string_view bytes, std::size_t i, Codificacion codificacion) const;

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
    // The text in undecoded bytes: every way its first characters can be written there, as many
    // as are few enough to look for in one pass, without case as any character that folds into
    // each. Each character of them is one that every character folding into it folds into
    // exactly, so an occurrence starts right where one of these does. Empty when even the first
    // character has too many ways. In a file without a UTF-16 mark (first; only for a text above
    // ASCII), a character is written in UTF-8 or as its one Windows-1252 byte; in UTF-16 (then
    // little- and big-endian), as its code units.
    VariasAgujas formas[3];
};

// The lines of one buffer that hold the search text, one after the other, for a pattern whose
// `busca_en_bytes()` is true. The buffer is decoded text made of whole lines, so every CR and LF
// in it belongs to a line end; or, `sin_decodificar`, the undecoded bytes of whole lines of a file
// read in `codificacion`: without a UTF-16 mark when `busca_sin_decodificar()`, in UTF-16 (code
// units from an even offset of the file) when `busca_en_utf16_sin_decodificar()`; a line or the
// text at a candidate is decoded only when it must be.
// Candidates are found in the raw bytes and remembered, so the buffer is scanned once however
// many lines are asked for.
class LineasConTexto {
public:
    LineasConTexto(const Patron& patron, std::string_view bloque, bool sin_decodificar = false,
                   Codificacion codificacion = Codificacion::utf8);

    // The first line that starts at or after `desde` (a line start) and holds the text: a position
    // in it with no line end before it in the line (its start, or where the text was found there:
    // a caller counting lines needs no more) and the position of its line end (the buffer's end for
    // a last line without one).
    std::optional<std::pair<std::size_t, std::size_t>> siguiente(std::size_t desde);

private:
    // The line of `posicion`: its start (not before `desde`) and the position of its line end.
    std::pair<std::size_t, std::size_t> linea_de(std::size_t desde, std::size_t posicion) const;
    // The position of the line end after `posicion`.
    std::size_t fin_de_linea(std::size_t posicion) const;
    // True when a character of the undecoded block starts at `i`.
    bool empieza_caracter(std::size_t i) const;
    std::optional<std::pair<std::size_t, std::size_t>> siguiente_por_formas(std::size_t desde);

    const Patron& patron;
    std::string_view bloque;
    bool sin_decodificar;
    // How the undecoded block is written, and whether it is searched for the ways the text's start
    // is written there (`Patron::formas`).
    Codificacion crudo;
    bool por_formas;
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
