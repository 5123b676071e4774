#pragma once

// Deciding which lines hold the search text. With case not mattering, both the line and the
// search text are compared through their folded form: each character replaced, on its own and
// without looking at its neighbours, by its full lower-case mapping (U+0130 becomes "i" U+0307),
// with final sigma taken as sigma, so that Σ, σ and ς all meet. The replacement uses the very
// same folding; it only replaces whole characters, so a text that matches part of one
// character's folded form (an "i" inside the "i" U+0307 of U+0130) lists the line but leaves
// that character as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Folded form of the character whose UTF-8 bytes are `caracter` (one well-formed sequence).
// Points into static storage or into `caracter` itself; never empty.
std::string_view plegado_de(std::string_view caracter);

// Appends to `destino` the folded form of `texto`, which must be valid UTF-8.
// Example: "ÑANDÚ İ" gives "ñandú i\u0307".
void plegar(std::string_view texto, std::string& destino);

// Two rarely seen bytes of a search text and where they stand in it, looked for first so that
// few places of a text need a full comparison. Part of `Patron`; nothing else needs it.
struct Sonda {
    std::size_t pos_a = 0;
    std::size_t pos_b = 0;
    unsigned char byte_a = 0;
    unsigned char byte_b = 0;
    // 0x20 where the probe byte is an ASCII letter and case does not matter.
    unsigned char mascara_a = 0;
    unsigned char mascara_b = 0;
};

// A stretch of a file that starts at the start of a line: the whole file, or one of the pieces
// a large file is cut into at line ends so that several threads can search it at once.
struct Trozo {
    std::uint64_t desde = 0;
    // 0: up to the end of the file.
    std::uint64_t tamano = 0;
    // The file's last piece: lines after its last match need not be counted.
    bool ultimo = true;
};

struct BusquedaEnTrozo {
    std::vector<std::uint64_t> lineas;
    // Line ends in the piece, counted only in a piece that is not the last.
    std::uint64_t fines_de_linea = 0;
    std::uint64_t bytes_leidos = 0;
    bool fallo = false;
};

// The search text, prepared once for a whole pass. Lines given to it are decoded text whose line
// end, if any, is a single LF, exactly as the pass reads them.
class Patron {
public:
    Patron(std::string_view texto_buscar, bool case_sensitive);

    // True when `linea` holds the search text (after folding both when case does not matter).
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

    // Numbers of the lines of `trozo` of the open regular file `descriptor` that hold the text,
    // counted from 1 at the start of the piece, reading it block by block into `memoria` (reused
    // between files). Only reads: several pieces of one file can be searched at once.
    BusquedaEnTrozo buscar_en_trozo(int descriptor, const Trozo& trozo, std::vector<char>& memoria) const;

private:
    // A line longer than the reader's largest buffer, read piece by piece.
    struct LineaLarga {
        bool activa = false;
        bool coincide = false;
        // The end of the compared text so far, which a match may still start in.
        std::string cola;
        // Bytes of a sequence cut by the end of the last piece.
        std::string pendiente;
    };
    // Takes the next piece of a long line; `termina` for its last piece, `con_fin` when that
    // piece ended in a line end.
    void seguir_linea_larga(LineaLarga& larga, std::string_view trozo, bool termina, bool con_fin) const;
    void buscar_en_bloque(std::string_view bloque, bool final, std::uint64_t& numero,
                          std::vector<std::uint64_t>& lineas, std::string& auxiliar) const;
    void buscar_linea_por_linea(std::string_view bloque, std::uint64_t& numero, std::vector<std::uint64_t>& lineas,
                                std::string& auxiliar) const;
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
