// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "texto/codificacion.h"

#include "instrucciones_cpu.h"
#include "texto/fin_de_linea.h"
#include "texto/utf16.h"
#include "texto/utf8.h"
#include "texto/windows_1252.h"

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

// Works out how a file's bytes are to be read and turns them into UTF-8. The verdict builds up in
// `ExamenDeCodificacion`, which carries the first two bytes and any sequence cut at a piece's end,
// so the pieces must come in file order. The decoders of unmarked bytes share one rule: try a
// well-formed sequence at the position, else take a single byte from the Windows-1252 table.
// `decodificar_con_origen` also handles UTF-16 and line ends, and leaves undecoded what later
// bytes could change.
Codificacion codificacion_por_marca(std::string_view inicio)
{
    if (inicio.size() >= 2 && inicio[0] == '\xFF' && inicio[1] == '\xFE')
        return Codificacion::utf16le;
    if (inicio.size() >= 2 && inicio[0] == '\xFE' && inicio[1] == '\xFF')
        return Codificacion::utf16be;
    return Codificacion::utf8;
}

std::size_t largo_de_marca(std::string_view inicio)
{
    // The UTF-8 mark is tested apart because `codificacion_por_marca` answers `utf8` with or
    // without it.
    if (es_utf16(codificacion_por_marca(inicio)))
        return 2;
    return inicio.starts_with("\xEF\xBB\xBF") ? 3 : 0;
}

void ExamenDeCodificacion::agregar(std::string_view bytes)
{
    // A first piece of one byte cannot show a UTF-16 mark, so bytes are gathered until there are
    // two.
    if (inicio.size() < 2)
        inicio.append(bytes.substr(0, 2 - inicio.size()));
    if (con_nul || es_utf16(codificacion_por_marca(inicio)))
        return;
    // Looked for even after `valido` turned false, since a NUL outranks Windows-1252 in the
    // verdict.
    if (std::memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
        con_nul = true;
        return;
    }
    if (!valido)
        return;
    if (!pendiente.empty()) {
        // The sequence cut by the last piece, completed by the first bytes of this one.
        const std::size_t tomar = std::min<std::size_t>(bytes.size(), 4 - pendiente.size());
        const std::string unida = pendiente + std::string(bytes.substr(0, tomar));
        const std::size_t largo = longitud_secuencia_utf8(unida);
        // Still only the start of a sequence, as when pieces hold one byte each: keep it all and
        // wait.
        if (largo == 0 && secuencia_cortada(unida) == unida.size()) {
            pendiente = unida;
            return;
        }
        if (largo == 0) {
            valido = false;
            return;
        }
        // Skips only the bytes that completed the sequence. With E2 82 pending and a piece AC 21,
        // `unida` measures 3, so one byte goes and 21 is checked below.
        bytes.remove_prefix(largo - pendiente.size());
        pendiente.clear();
    }
    // The cut tail is held back from the check, which would otherwise reject a character merely
    // split between pieces.
    const std::size_t corte = bytes.size() - secuencia_cortada(bytes);
    valido = es_utf8_valido(bytes.substr(0, corte));
    pendiente = bytes.substr(corte);
}

Codificacion ExamenDeCodificacion::veredicto() const
{
    // The mark goes first: UTF-16 text is full of NUL bytes and would otherwise pass for binary.
    const Codificacion por_marca = codificacion_por_marca(inicio);
    if (es_utf16(por_marca))
        return por_marca;
    if (con_nul)
        return Codificacion::binario;
    // A sequence still pending at the end of the file was never completed, so the file is not
    // valid UTF-8.
    return valido && pendiente.empty() ? Codificacion::utf8 : Codificacion::windows_1252;
}

bool empieza_caracter_en_bytes(std::string_view bytes, std::size_t i)
{
    if (!es_continuacion(static_cast<unsigned char>(bytes[i])))
        return true;
    // A sequence is at most four bytes: its lead is at most three before.
    for (std::size_t atras = 1; atras <= 3 && atras <= i; ++atras) {
        const auto c = static_cast<unsigned char>(bytes[i - atras]);
        // The nearest lead owns `i` only if its sequence reaches past it. In C3 B1 B1, offset 2
        // finds C3 two back with length 2, so it starts a character; offset 1 finds it one back,
        // so it does not.
        if (!es_continuacion(c))
            return longitud_secuencia_utf8(bytes.substr(i - atras)) <= atras;
    }
    // No lead within reach: the byte stands alone.
    return true;
}

std::size_t caracter_en_bytes(std::string_view bytes, std::size_t i, char (&utf8)[4], std::size_t& largo_utf8)
{
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
        utf8[0] = static_cast<char>(c);
        largo_utf8 = 1;
        return 1;
    }
    if (const std::size_t largo = longitud_secuencia_utf8(bytes.substr(i)); largo > 0) {
        std::memcpy(utf8, bytes.data() + i, largo);
        largo_utf8 = largo;
        return largo;
    }
    const Utf8DeByte& u = utf8_de_byte_windows_1252(c);
    // Copies the full four bytes whatever the length; only the first `largo_utf8` count.
    std::memcpy(utf8, u.bytes, 4);
    largo_utf8 = u.largo;
    return 1;
}

void decodificar_bytes(std::string_view bytes, std::string& destino)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // At most three bytes of UTF-8 for each byte read; written through a pointer, and trimmed after.
    const std::size_t antes = destino.size();
    // The extra 16 bytes leave room for the last full vector store, which may write more than it
    // keeps. `bytes` must not be a view of `destino`, as growing it can move the storage `p`
    // points to.
    destino.resize(antes + 3 * n + 16);
    char* salida = destino.data() + antes;
    // One byte above ASCII at `i`: a well-formed sequence as it is, else its legacy character.
    auto alto = [&](std::size_t& i) {
        const unsigned char c = p[i];
        // In a legacy page the next byte is mostly a letter: no sequence can start here.
        if (c >= 0xC2 && c <= 0xF4 && i + 1 < n && es_continuacion(p[i + 1])) {
            const std::size_t largo = longitud_secuencia_utf8(std::string_view(bytes.data() + i, n - i));
            if (largo > 0) {
                std::memcpy(salida, p + i, largo);
                salida += largo;
                i += largo;
                return;
            }
        }
        const Utf8DeByte& u = utf8_de_byte_windows_1252(c);
        std::memcpy(salida, u.bytes, 3);
        salida += u.largo;
        ++i;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    if (con_sse2())
        while (i + 16 <= n) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // Stored before it is known to be ASCII. With the first high byte at position 2,
            // `salida` advances by 2 and `alto` overwrites the rest.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(salida), v);
            const unsigned mascara = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (mascara == 0) {
                salida += 16;
                i += 16;
                continue;
            }
            // The ASCII before the first byte above it is already written.
            const unsigned ascii = static_cast<unsigned>(__builtin_ctz(mascara));
            salida += ascii;
            i += ascii;
            alto(i);
        }
#endif
    // Takes the last bytes, fewer than 16, or the whole input when the vector loop did not run.
    while (i < n) {
        if (p[i] < 0x80)
            *salida++ = static_cast<char>(p[i++]);
        else
            alto(i);
    }
    destino.resize(static_cast<std::size_t>(salida - destino.data()));
}

std::string_view texto_de_bytes(std::string_view bytes, std::string& reserva)
{
    if (es_utf8_valido(bytes))
        return bytes;
    // The returned view then points into `reserva` and holds only until that string changes;
    // `bytes` must not lie in it.
    reserva.clear();
    decodificar_bytes(bytes, reserva);
    return reserva;
}

std::string nombre_legible(std::string_view nombre)
{
    if (es_utf8_valido(nombre))
        return std::string(nombre);
    std::string legible;
    for (std::size_t i = 0; i < nombre.size();) {
        const auto c = static_cast<unsigned char>(nombre[i]);
        // Stays 0 unless two more bytes follow, which keeps the read at `i + 2` in range.
        const auto siguiente = i + 2 < nombre.size() ? static_cast<unsigned char>(nombre[i + 1]) : 0;
        if (c == 0xED && siguiente >= 0xA0 && siguiente <= 0xBF && es_continuacion(static_cast<unsigned char>(nombre[i + 2]))) {
            legible += "\xEF\xBF\xBD";
            i += 3;
            continue;
        }
        // One character per turn, so that the surrogate test above runs at each character's start;
        // a stray byte has length 0 and still advances by one.
        const std::size_t largo = std::max<std::size_t>(1, longitud_secuencia_utf8(nombre.substr(i)));
        decodificar_bytes(nombre.substr(i, largo), legible);
        i += largo;
    }
    return legible;
}

namespace {

// The code unit at `i` of `bytes` (one byte, or two for UTF-16), or nothing when it is cut.
std::optional<char32_t> unidad_en(std::string_view bytes, std::size_t i, Codificacion codificacion)
{
    if (!es_utf16(codificacion))
        return i < bytes.size() ? std::optional<char32_t>(static_cast<unsigned char>(bytes[i])) : std::nullopt;
    if (i + 2 > bytes.size())
        return std::nullopt;
    return unidad_utf16(bytes.data() + i, codificacion == Codificacion::utf16be);
}

// One character of a UTF-16 file at `i` into `destino`: how many bytes it took, or nothing when
// the bytes to come could still change it.
std::optional<std::size_t> caracter_utf16(std::string_view bytes, std::size_t i, Codificacion codificacion, bool final,
                                          std::string& destino)
{
    const std::optional<char32_t> c = unidad_en(bytes, i, codificacion);
    const std::optional<char32_t> d = unidad_en(bytes, i + 2, codificacion);
    // A high surrogate needs its next unit before it can be judged. Nothing is appended when
    // waiting, so the caller's text and offsets stay in step.
    if ((!c || (es_surrogate_alto(*c) && !d)) && !final)
        return std::nullopt;
    char salida[4];
    // An odd last byte of the file, which is half a code unit.
    if (!c) {
        destino.append(salida, escribir_utf8(byte_suelto_utf16, salida));
        return bytes.size() - i;
    }
    if (es_surrogate_alto(*c) && d && es_surrogate_bajo(*d)) {
        destino.append(salida, escribir_utf8(de_surrogates(*c, *d), salida));
        return 4;
    }
    // A lone surrogate too, as its three bytes.
    destino.append(salida, escribir_utf8(*c, salida));
    // Only this unit is consumed, so whatever follows a lone high surrogate is read on its own.
    return 2;
}

} // namespace

std::size_t decodificar_con_origen(std::string_view bytes, Codificacion codificacion, bool final, std::string& destino,
                                   std::vector<std::uint32_t>& origen)
{
    const std::size_t n = bytes.size();
    const bool utf16 = es_utf16(codificacion);
    const std::size_t ancho = utf16 ? 2 : 1;
    // A sequence that the bytes to come could complete is left for them.
    const std::size_t limite = final || utf16 ? n : n - secuencia_cortada(bytes);
    std::size_t i = 0;
    while (i < limite) {
        const std::size_t antes = destino.size();
        std::optional<std::size_t> largo;
        const std::optional<char32_t> c = unidad_en(bytes, i, codificacion);
        if (c == U'\r' || c == U'\n') {
            // The next unit is read from all of `bytes`, beyond `limite`, so a CR before a cut
            // sequence need not wait. The result counts units: CR LF in UTF-16 is 2, made 4 bytes
            // below.
            largo = unidades_de_fin_de_linea(*c, unidad_en(bytes, i + ancho, codificacion), !final);
            if (!largo)
                break;
            *largo *= ancho;
            destino.push_back('\n');
        } else if (utf16) {
            largo = caracter_utf16(bytes, i, codificacion, final, destino);
            if (!largo)
                break;
        } else if ((largo = longitud_secuencia_utf8(bytes.substr(i, limite - i))) == 0u) {
            const Utf8DeByte& u = utf8_de_byte_windows_1252(static_cast<unsigned char>(*c));
            destino.append(u.bytes, u.largo);
            largo = 1;
        } else {
            destino.append(bytes.data() + i, *largo);
        }
        // Every byte appended gets the same start: "€" at offset 5 adds 5, 5, 5. Offsets are
        // 32-bit, so `bytes` must be shorter than 4 GiB.
        origen.insert(origen.end(), destino.size() - antes, static_cast<std::uint32_t>(i));
        i += *largo;
    }
    // May be less than `n`; the bytes from here on must start the next call.
    return i;
}
