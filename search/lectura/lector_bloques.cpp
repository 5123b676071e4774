// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lectura/lector_bloques.h"

#include "texto/fin_de_linea.h"
#include "texto/utf16.h"
#include "texto/utf8.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// How many bytes at the end of decoded UTF-16, where every lead byte starts a whole character
// (a surrogate's three bytes included), belong to a character the end cuts.
std::size_t caracter_cortado(std::string_view texto)
{
    for (std::size_t atras = 1; atras <= 3 && atras <= texto.size(); ++atras) {
        const auto c = static_cast<unsigned char>(texto[texto.size() - atras]);
        if (c < 0x80)
            return 0;
        if (c >= 0xC0)
            return largo_caracter(c) > atras ? atras : 0;
    }
    return 0;
}

} // namespace

LectorBloques::LectorBloques(std::vector<char>& memoria_, std::uint64_t tamano_, std::uint64_t desde_,
                             const TamanosLectura& tamanos, Codificacion codificacion_, bool admite_sin_decodificar_,
                             bool admite_utf16_sin_decodificar_)
    : memoria(memoria_), limite(tamanos.limite_de_bloque), tamano(tamano_), desde(desde_),
      leida(desde_ == 0 ? Codificacion::utf8 : codificacion_), por_decidir(desde_ == 0),
      admite_sin_decodificar(admite_sin_decodificar_), admite_utf16_sin_decodificar(admite_utf16_sin_decodificar_)
{
    // Four bytes hold any character whose fate is still open at the end of a buffer.
    if (tamanos.bloque_inicial < 4 || tamanos.bloque_inicial > tamanos.limite_de_bloque)
        throw std::invalid_argument("tamaños de lectura imposibles");
    // A buffer grown on an earlier file is reused as it is, unless it is past this reader's limit.
    if (memoria.size() < tamanos.bloque_inicial || memoria.size() > limite)
        memoria.resize(tamanos.bloque_inicial);
}

void LectorBloques::decidir_codificacion()
{
    por_decidir = false;
    const std::string_view inicio(memoria.data(), fin);
    leida = codificacion_por_marca(inicio);
    const std::size_t marca = largo_de_marca(inicio);
    if (!es_utf16(leida) || unidades()) {
        // A mark is no text: the lines start after it.
        std::memmove(memoria.data(), memoria.data() + marca, fin - marca);
        fin -= marca;
        return;
    }
    // The bytes already in the buffer are code units: they go through the decoding, the mark left out.
    crudo16.assign(memoria.data() + marca, fin - marca);
    fin = 0;
}

bool LectorBloques::llenar(ManejoNativo archivo)
{
    if (es_utf16(leida) && !unidades())
        return llenar_utf16(archivo);
    while (fin < memoria.size() && !fin_de_archivo) {
        // Once the size the file had when opened is read, the read that would return 0 is
        // saved: on many small files it is a good part of the cost of the pass. It also ends
        // a piece of a file at the piece's end.
        if (tamano > 0 && leidos == tamano) {
            fin_de_archivo = true;
        } else {
            std::size_t pedir = memoria.size() - fin;
            if (tamano > 0)
                pedir = static_cast<std::size_t>(std::min<std::uint64_t>(pedir, tamano - leidos));
            const std::int64_t n = leer_en(archivo, memoria.data() + fin, pedir, desde + leidos);
            if (n < 0) {
                fallo = true;
                return false;
            }
            if (n == 0) {
                fin_de_archivo = true;
            } else {
                fin += static_cast<std::size_t>(n);
                leidos += static_cast<std::size_t>(n);
            }
        }
        // A file shorter than the longest mark is decided at its end.
        if (por_decidir && (leidos >= largo_maximo_de_marca || fin_de_archivo)) {
            decidir_codificacion();
            if (es_utf16(leida) && !unidades()) {
                fin_de_crudo = fin_de_archivo;
                fin_de_archivo = false;
                return llenar_utf16(archivo);
            }
        }
    }
    return true;
}

bool LectorBloques::llenar_utf16(ManejoNativo archivo)
{
    const bool big_endian = leida == Codificacion::utf16be;
    while (fin < memoria.size() && !fin_de_archivo) {
        if (!pendiente16.empty()) {
            const std::size_t n = std::min(pendiente16.size(), memoria.size() - fin);
            std::memcpy(memoria.data() + fin, pendiente16.data(), n);
            pendiente16.erase(0, n);
            fin += n;
            continue;
        }
        if (!crudo16.empty() || fin_de_crudo) {
            const std::size_t tomado = decodificar_utf16(crudo16, big_endian, fin_de_crudo, pendiente16);
            crudo16.erase(0, tomado);
            if (fin_de_crudo && pendiente16.empty()) {
                fin_de_archivo = true;
                break;
            }
            if (!pendiente16.empty())
                continue;
        }
        if (tamano > 0 && leidos == tamano) {
            fin_de_crudo = true;
            continue;
        }
        // Read about as much as fits once decoded; ASCII takes half its bytes.
        std::size_t pedir = std::max<std::size_t>(16, (memoria.size() - fin) * 2);
        if (tamano > 0)
            pedir = static_cast<std::size_t>(std::min<std::uint64_t>(pedir, tamano - leidos));
        const std::size_t antes = crudo16.size();
        crudo16.resize(antes + pedir);
        const std::int64_t n = leer_en(archivo, crudo16.data() + antes, pedir, desde + leidos);
        if (n < 0) {
            fallo = true;
            return false;
        }
        crudo16.resize(antes + static_cast<std::size_t>(n));
        leidos += static_cast<std::size_t>(n);
        if (n == 0)
            fin_de_crudo = true;
    }
    return true;
}

std::string_view LectorBloques::como_texto(std::string_view bloque, bool lineas_enteras)
{
    ultimo_sin_decodificar = lineas_enteras && (es_utf16(leida) ? unidades() : admite_sin_decodificar);
    if (ultimo_sin_decodificar || (es_utf16(leida) && !unidades()))
        return bloque;
    thread_local std::string texto;
    if (unidades()) {
        texto.clear();
        decodificar_utf16(bloque, leida == Codificacion::utf16be, true, texto);
        return texto;
    }
    return texto_de_bytes(bloque, texto);
}

std::size_t LectorBloques::buscar_fin(std::string_view bytes) const
{
    return unidades() ? buscar_fin_de_linea_utf16(bytes, leida == Codificacion::utf16be) : buscar_fin_de_linea(bytes);
}

char16_t LectorBloques::unidad_en(std::size_t i) const
{
    return unidades() ? unidad_utf16(memoria.data() + i, leida == Codificacion::utf16be)
                      : static_cast<unsigned char>(memoria[i]);
}

// One line fills the largest buffer: it is handed over in pieces, each ending on a whole
// character, so that each decodes on its own. A sequence that the end of the buffer cuts (at most
// three bytes) waits at the front of the next piece.
std::string_view LectorBloques::parte_de_una_linea(std::size_t lleno_hasta)
{
    es_parcial = true;
    const std::string_view lleno(memoria.data(), fin);
    if (unidades())
        // A high surrogate waits for its pair, an odd byte for its unit's other half.
        inicio = lleno_hasta -
                 (es_surrogate_alto(unidad_utf16(memoria.data() + lleno_hasta - 2, leida == Codificacion::utf16be)) ? 2 : 0);
    else
        inicio = fin - (!es_utf16(leida) ? secuencia_cortada(lleno) : caracter_cortado(lleno));
    return como_texto(std::string_view(memoria.data(), inicio), false);
}

std::optional<std::string_view> LectorBloques::siguiente(ManejoNativo archivo)
{
    for (;;) {
        // Move the unfinished last line to the front; grow only when it fills the buffer.
        if (inicio > 0) {
            std::memmove(memoria.data(), memoria.data() + inicio, fin - inicio);
            fin -= inicio;
            inicio = 0;
        }
        if (fin == memoria.size() && memoria.size() < limite)
            memoria.resize(std::min(memoria.size() * 2, limite));
        std::size_t guardados = fin;
        if (!llenar(archivo))
            return std::nullopt;
        // The bytes kept from before may have been taken for code units.
        guardados = std::min(guardados, fin);
        if (tras_cr && fin > 0) {
            // The block before ended with a CR: an LF right after it belongs to that line end.
            tras_cr = false;
            if (fin >= paso() && unidad_en(0) == '\n') {
                std::memmove(memoria.data(), memoria.data() + paso(), fin - paso());
                fin -= paso();
            }
            guardados = 0;
        }
        if (fin_de_archivo) {
            if (fin == 0)
                return std::nullopt;
            inicio = fin;
            es_final = true;
            es_parcial = false;
            return como_texto(std::string_view(memoria.data(), fin), true);
        }
        // The bytes kept from before hold no line end, so only the new ones are looked at: first
        // forwards, which is quick over a long line, then backwards for the last one.
        // Code units start at even offsets of the buffer.
        if (unidades())
            guardados &= ~std::size_t(1);
        const std::size_t lleno_hasta = unidades() ? fin & ~std::size_t(1) : fin;
        const std::string_view nuevos(memoria.data() + guardados, fin - guardados);
        std::size_t ultimo = buscar_fin(nuevos) == nuevos.size() ? guardados : lleno_hasta;
        while (ultimo > guardados && unidad_en(ultimo - paso()) != '\n' && unidad_en(ultimo - paso()) != '\r')
            ultimo -= paso();
        es_parcial = false;
        if (ultimo == guardados) {
            if (fin < memoria.size() || memoria.size() < limite)
                continue;
            return parte_de_una_linea(lleno_hasta);
        }
        // A CR as the last byte read: whether an LF follows it is told by the next block, which
        // then drops that LF.
        tras_cr = unidad_en(ultimo - paso()) == '\r' && fin - ultimo < paso();
        inicio = ultimo;
        return como_texto(std::string_view(memoria.data(), ultimo), true);
    }
}
