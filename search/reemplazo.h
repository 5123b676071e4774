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
//   and an occurrence whose bytes are interrupted by undecodable bytes is left unchanged.

#include "coincidencia.h"

#include <string>
#include <string_view>

#if defined(_WIN32)
inline constexpr std::string_view separador_de_linea = "\r\n";
#else
inline constexpr std::string_view separador_de_linea = "\n";
#endif

// `texto` (valid UTF-8) with every occurrence of the pattern replaced by `reemplazo`.
// Example: case not mattering, "ABC aBc abc" with abc → XyZ gives "XyZ XyZ XyZ".
std::string reemplazar_todo(std::string_view texto, const Patron& patron, std::string_view reemplazo);

// The new bytes of a file whose current bytes are `bytes`, under the two policies above, with
// `separador` as the line separator of text files.
// Example: "a\r\nb\rc" with b → x gives "a\nx\nc" for separator "\n"; "\xE9a\r\n" with a → o
// gives "\xE9o\r\n".
std::string contenido_reemplazado(std::string_view bytes, const Patron& patron, std::string_view reemplazo,
                                  std::string_view separador = separador_de_linea);
