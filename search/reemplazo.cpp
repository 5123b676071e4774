// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reemplazo.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

namespace {

// Moves `limite` back to the start of the character it falls in.
std::size_t al_inicio_de_caracter(std::string_view texto, std::size_t limite)
{
    // A UTF-8 continuation byte has the form 10xxxxxx, so stepping back over them ends on a lead
    // byte. In "aé" (61 C3 A9) a limit of 2 falls on A9 and becomes 1. Limits at 0 or at the end
    // already stand on a boundary.
    while (limite > 0 && limite < texto.size() && (static_cast<unsigned char>(texto[limite]) & 0xC0) == 0x80)
        --limite;
    return limite;
}

// Only the two UTF-16 forms have a reading of their own; windows_1252 and binario are read as utf8
// too.
Codificacion lectura_de(Escritura escritura)
{
    switch (escritura) {
    case Escritura::utf16le:
        return Codificacion::utf16le;
    case Escritura::utf16be:
        return Codificacion::utf16be;
    default:
        return Codificacion::utf8;
    }
}

} // namespace

std::string reemplazar_todo(std::string_view texto, const Patron& patron, std::string_view reemplazo)
{
    std::string salida;
    salida.reserve(texto.size());
    std::size_t copiado = 0;
    // The scan goes on in the source from the end of the occurrence, so inserted text is never
    // searched. An empty occurrence would leave `copiado` where it was and the loop would not end.
    while (const auto ocurrencia = patron.siguiente_ocurrencia(texto, copiado)) {
        salida.append(texto.substr(copiado, ocurrencia->first - copiado));
        salida.append(reemplazo);
        copiado = ocurrencia->second;
    }
    salida.append(texto.substr(copiado));
    return salida;
}

void ExamenDeEscritura::agregar(std::string_view trozo)
{
    // A UTF-16 mark takes two bytes, which may arrive in separate pieces, so they are gathered
    // here before being judged.
    if (inicio.size() < 2)
        inicio.append(trozo.substr(0, 2 - inicio.size()));
    if (con_nul || codificacion_por_marca(inicio) != Codificacion::utf8)
        return;
    // UTF-16 text is full of NULs, which is why the mark is tested first. Once a NUL is seen
    // `valido` and `pendiente` no longer count, since escritura() looks at `con_nul` before them.
    if (std::memchr(trozo.data(), '\0', trozo.size()) != nullptr) {
        con_nul = true;
        return;
    }
    if (!valido)
        return;
    if (!pendiente.empty()) {
        // The sequence cut by the last piece, completed by the first bytes of this one.
        const std::size_t tomar = std::min<std::size_t>(trozo.size(), 4 - pendiente.size());
        // A sequence has at most four bytes, so no more than the missing ones are borrowed. With
        // E2 pending and 82 AC 41 arriving, `largo` is 3, two bytes are dropped from the piece and
        // 41 is left to check.
        const std::string unida = pendiente + std::string(trozo.substr(0, tomar));
        const std::size_t largo = longitud_secuencia_utf8(unida);
        // A very short piece may still not complete the character, so the joined bytes go on
        // waiting.
        if (largo == 0 && secuencia_cortada(unida) == unida.size()) {
            pendiente = unida;
            return;
        }
        if (largo == 0) {
            valido = false;
            return;
        }
        trozo.remove_prefix(largo - pendiente.size());
        pendiente.clear();
    }
    // The cut tail is set aside before validating; otherwise a character split between two pieces
    // would count as invalid.
    const std::size_t corte = trozo.size() - secuencia_cortada(trozo);
    valido = es_utf8_valido(trozo.substr(0, corte));
    pendiente = trozo.substr(corte);
}

Escritura ExamenDeEscritura::escritura() const
{
    switch (codificacion_por_marca(inicio)) {
    case Codificacion::utf16le:
        return Escritura::utf16le;
    case Codificacion::utf16be:
        return Escritura::utf16be;
    case Codificacion::utf8:
        break;
    }
    if (con_nul)
        return Escritura::binario;
    // Bytes still pending mean that the file ends inside a character, so it is not valid UTF-8.
    // For the same reason, asking before the last piece can give the wrong answer.
    return valido && pendiente.empty() ? Escritura::utf8 : Escritura::windows_1252;
}

// Gives no value for a binary target, for a malformed sequence or for a character the target
// cannot hold. For utf8 the text is copied without being checked.
std::optional<std::string> codificar_para(std::string_view texto, Escritura escritura)
{
    if (escritura == Escritura::binario)
        return std::nullopt;
    if (escritura == Escritura::utf8)
        return std::string(texto);
    std::string salida;
    for (std::size_t i = 0; i < texto.size();) {
        const std::size_t largo = longitud_secuencia_utf8(texto.substr(i));
        if (largo == 0)
            return std::nullopt;
        const auto* p = reinterpret_cast<const unsigned char*>(texto.data() + i);
        // The lead byte gives the high bits and each following byte six more: E2 82 AC gives
        // 0x2000 | 0x80 | 0x2C = 0x20AC.
        char32_t c = largo == 1   ? p[0]
                     : largo == 2 ? (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F)
                     : largo == 3 ? (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F)
                                  : (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                        (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        i += largo;
        if (escritura == Escritura::windows_1252) {
            const std::optional<unsigned char> b = byte_windows_1252(c);
            if (!b)
                return std::nullopt;
            salida.push_back(static_cast<char>(*b));
            continue;
        }
        const bool big_endian = escritura == Escritura::utf16be;
        auto unidad = [&](char32_t u) {
            const char alto = static_cast<char>(u >> 8);
            const char bajo = static_cast<char>(u & 0xFF);
            salida.push_back(big_endian ? alto : bajo);
            salida.push_back(big_endian ? bajo : alto);
        };
        // Characters beyond 0xFFFF need a surrogate pair: 0x1F600 leaves 0xF600, which gives the
        // units D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            unidad(0xD800 + (c >> 10));
            unidad(0xDC00 + (c & 0x3FF));
        } else {
            unidad(c);
        }
    }
    return salida;
}

// `reemplazo` must already be in the file's encoding, because it is appended to the output as raw
// bytes. The pattern is held by reference and must outlive this object.
ReemplazoEnCurso::ReemplazoEnCurso(const Patron& patron, std::string_view reemplazo, Escritura escritura)
    : patron(patron), largo_maximo(patron.largo_maximo_de_ocurrencia()), reemplazo(reemplazo),
      codificacion(lectura_de(escritura)), es_utf8(escritura == Escritura::utf8)
{
}

void ReemplazoEnCurso::agregar(std::string_view trozo, std::string& salida)
{
    crudo.append(trozo);
    decidir(false, salida);
}

void ReemplazoEnCurso::terminar(std::string& salida) { decidir(true, salida); }

void ReemplazoEnCurso::decidir(bool final, std::string& salida)
{
    if (al_inicio) {
        // The byte-order mark of a UTF-16 file is no text: it is written back as it was.
        const std::size_t marca = largo_de_marca(codificacion);
        // A mark cut by the end of a piece waits for its other byte; at the end of the file
        // whatever is there goes out.
        if (crudo.size() < marca && !final)
            return;
        salida.append(crudo, 0, std::min(marca, crudo.size()));
        crudo.erase(0, std::min(marca, crudo.size()));
        al_inicio = false;
    }
    // In a file of valid UTF-8, when no occurrence can take in a line end, the text is the bytes
    // themselves: each offset is its own origin.
    std::size_t leido;
    std::string_view t;
    const bool identidad = es_utf8 && !patron.incluye_fin_de_linea();
    if (identidad) {
        leido = final ? crudo.size() : crudo.size() - secuencia_cortada(crudo);
        t = std::string_view(crudo).substr(0, leido);
    } else {
        texto.clear();
        origen.clear();
        leido = decodificar_con_origen(crudo, codificacion, final, texto, origen);
        // The extra entry maps the end of the text to the end of the bytes read, so an occurrence
        // ending there can be looked up.
        origen.push_back(static_cast<std::uint32_t>(leido));
        t = texto;
    }
    auto en_crudo = [&](std::size_t k) { return identidad ? k : std::size_t(origen[k]); };

    // An occurrence that starts before `limite` ends inside the text decoded so far, so that it is
    // the one a reading of the whole file finds; one that starts later may still grow.
    const std::size_t limite =
        final ? t.size() : al_inicio_de_caracter(t, t.size() > largo_maximo ? t.size() - largo_maximo : 0);
    // With a longest occurrence of 3 bytes, "xxab" has limit 1: "x" goes out and "xab" is held.
    // After "cd" arrives, "xabcd" has limit 2, so "abc" at 1 is replaced and only "d" is held.
    std::size_t copiado = 0;
    std::size_t desde = 0;
    while (const auto ocurrencia = patron.siguiente_ocurrencia(t, desde)) {
        if (ocurrencia->first >= limite)
            break;
        salida.append(crudo, copiado, en_crudo(ocurrencia->first) - copiado);
        salida.append(reemplazo);
        copiado = en_crudo(ocurrencia->second);
        desde = ocurrencia->second;
    }
    // An accepted occurrence may end past `limite`, and its bytes must not be written or searched
    // again. Whatever follows stays in `crudo`, and the next call starts from offset 0.
    const std::size_t hasta = en_crudo(std::max(desde, limite));
    salida.append(crudo, copiado, hasta - copiado);
    crudo.erase(0, hasta);
}

std::optional<std::string> contenido_reemplazado(std::string_view bytes, const Patron& patron, std::string_view reemplazo,
                                                 Reescritura* rechazo)
{
    ExamenDeEscritura examen;
    examen.agregar(bytes);
    const Escritura escritura = examen.escritura();
    const std::optional<std::string> codificado = codificar_para(reemplazo, escritura);
    if (!codificado) {
        if (rechazo != nullptr)
            *rechazo = escritura == Escritura::binario ? Reescritura::archivo_binario : Reescritura::no_representable;
        return std::nullopt;
    }
    // The whole content goes through as a single piece, by the same steps as a file read in parts.
    ReemplazoEnCurso en_curso(patron, *codificado, escritura);
    std::string salida;
    salida.reserve(bytes.size());
    en_curso.agregar(bytes, salida);
    en_curso.terminar(salida);
    return salida;
}

// A result of -1 means either a refusal, with `rechazo` set, or that `escribir` returned false,
// with `rechazo` left untouched.
int escribir_reemplazado(ManejoNativo origen, const Patron& patron, std::string_view reemplazo,
                         const std::function<bool(std::string_view)>& escribir, Reescritura& rechazo,
                         std::size_t tamano_de_pieza)
{
    assert(tamano_de_pieza > 0);
    std::string pieza(tamano_de_pieza, '\0');
    auto leer_todo = [&](const auto& tomar) {
        for (std::uint64_t desde = 0;;) {
            const std::int64_t n = leer_en(origen, pieza.data(), pieza.size(), desde);
            // The fallback to EIO keeps a failed read from returning 0, which would pass for
            // success.
            if (n < 0)
                return errno != 0 ? errno : EIO;
            if (n == 0)
                return 0;
            desde += static_cast<std::uint64_t>(n);
            if (!tomar(std::string_view(pieza.data(), static_cast<std::size_t>(n))))
                return -1;
        }
    };

    // This first pass only examines: the encoding depends on the whole file, and nothing may be
    // written before it is known.
    ExamenDeEscritura examen;
    if (const int fallo = leer_todo([&](std::string_view trozo) {
            examen.agregar(trozo);
            return true;
        }))
        return fallo;
    const Escritura escritura = examen.escritura();
    const std::optional<std::string> codificado = codificar_para(reemplazo, escritura);
    if (!codificado) {
        rechazo = escritura == Escritura::binario ? Reescritura::archivo_binario : Reescritura::no_representable;
        return -1;
    }

    ReemplazoEnCurso en_curso(patron, *codificado, escritura);
    std::string salida;
    // A long replacement of a short text can make much more than it reads, and a decoded part
    // takes several times its bytes: feed it in parts small enough that what one part makes
    // stays about the size of a piece.
    const std::size_t parte =
        std::min<std::size_t>(std::size_t(1) << 20, std::max<std::size_t>(4096, tamano_de_pieza / (1 + codificado->size())));
    // For a 4 MiB piece, a 99-byte replacement gives parts of 41943 bytes; an empty one is capped
    // at 1 MiB, and a very long one stops at 4096 bytes.
    const int fallo = leer_todo([&](std::string_view trozo) {
        for (std::size_t i = 0; i < trozo.size(); i += parte) {
            en_curso.agregar(trozo.substr(i, parte), salida);
            if (salida.size() >= tamano_de_pieza) {
                if (!escribir(salida))
                    return false;
                salida.clear();
            }
        }
        return true;
    });
    if (fallo != 0)
        return fallo;
    // The held tail comes out only now. If nothing is left to write, `escribir` is not called, so
    // an empty result may never reach it.
    en_curso.terminar(salida);
    return salida.empty() || escribir(salida) ? 0 : -1;
}
