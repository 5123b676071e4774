// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/reemplazo.h"

#include "escritura/reescritura.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>
#include <variant>

#include "texto/utf16.h"
#include "texto/utf8.h"
#include "texto/windows_1252.h"

namespace {

// Why a replacement that `codificar_para` could not write into a file of `codificacion` is refused.
Desenlace por_que_no_se_escribe(Codificacion codificacion)
{
    return codificacion == Codificacion::binario ? Desenlace::archivo_binario : Desenlace::no_representable;
}

// Whether every new byte must be read again to know that the file says what it said, but for its
// occurrences. Only in a page read as Windows-1252, and there only when the replacement is empty
// or not all ASCII: its bytes can then make a UTF-8 sequence with a neighbour, or among
// themselves, of bytes that were read apart; ASCII starts no sequence and continues none. Valid
// UTF-8 in valid UTF-8 and whole characters in UTF-16 are read apart whatever stands beside them,
// but for what `anotar` checks at each edge, which is the one join every encoding shares.
bool puede_unir_secuencias(std::string_view reemplazo, Codificacion codificacion)
{
    return codificacion == Codificacion::windows_1252 && (reemplazo.empty() || !es_ascii(reemplazo));
}

// Whether the code units `antes` and `despues`, read apart, are one character side by side: a CR
// and an LF are one line end in every encoding, a high and a low surrogate one pair in UTF-16.
bool se_unen(char16_t antes, char16_t despues, bool utf16)
{
    return (antes == '\r' && despues == '\n') || (utf16 && es_surrogate_alto(antes) && es_surrogate_bajo(despues));
}

} // namespace

std::string reemplazar_todo(std::string_view texto, const Patron& patron, std::string_view reemplazo)
{
    std::string salida;
    salida.reserve(texto.size());
    std::size_t copiado = 0;
    while (const auto ocurrencia = patron.siguiente_ocurrencia(texto, copiado)) {
        salida.append(texto.substr(copiado, ocurrencia->first - copiado));
        salida.append(reemplazo);
        copiado = ocurrencia->second;
    }
    salida.append(texto.substr(copiado));
    return salida;
}

std::optional<std::string> codificar_para(std::string_view texto, Codificacion codificacion)
{
    if (codificacion == Codificacion::binario)
        return std::nullopt;
    if (codificacion == Codificacion::utf8)
        return std::string(texto);
    std::string salida;
    for (std::size_t i = 0; i < texto.size();) {
        const std::size_t largo = longitud_secuencia_utf8(texto.substr(i));
        if (largo == 0)
            return std::nullopt;
        const char32_t c = leer_utf8(texto.substr(i, largo));
        i += largo;
        if (codificacion == Codificacion::windows_1252) {
            const std::optional<unsigned char> b = byte_windows_1252(c);
            if (!b)
                return std::nullopt;
            salida.push_back(static_cast<char>(*b));
        } else {
            anadir_utf16(c, codificacion == Codificacion::utf16be, salida);
        }
    }
    return salida;
}

ReemplazoEnCurso::ReemplazoEnCurso(const Patron& patron, std::string_view reemplazo_, Codificacion codificacion_)
    : patron(patron), largo_maximo(patron.largo_maximo_de_ocurrencia()),
      reemplazo(codificar_para(reemplazo_, codificacion_).value_or(std::string())), codificacion(codificacion_),
      es_utf8(codificacion_ == Codificacion::utf8), comprobar_vecinos(puede_unir_secuencias(reemplazo_, codificacion_))
{
    if (comprobar_vecinos)
        decodificar_con_origen(reemplazo_, Codificacion::utf8, true, reemplazo_como_texto, descartado);
}

void ReemplazoEnCurso::agregar(std::string_view bytes, std::string& salida)
{
    crudo.append(bytes);
    decidir(false, salida);
}

void ReemplazoEnCurso::terminar(std::string& salida) { decidir(true, salida); }

void ReemplazoEnCurso::apartar_tramos(std::function<bool(std::uint64_t desde, std::uint64_t largo)> conservar_,
                                      std::size_t minimo)
{
    if (comprobar_vecinos)
        return;
    conservar = std::move(conservar_);
    tramo_minimo = minimo;
}

void ReemplazoEnCurso::mantener(std::size_t desde, std::size_t hasta, std::string& salida)
{
    if (hasta == desde)
        return;
    anotar(std::string_view(crudo).substr(desde, hasta - desde), inicio_de_crudo + desde != fin_mantenido);
    fin_mantenido = inicio_de_crudo + hasta;
    if (!conservar || hasta - desde < tramo_minimo) {
        salida.append(crudo, desde, hasta - desde);
        return;
    }
    if (!parado && !conservar(inicio_de_crudo + desde, hasta - desde))
        parado = true;
}

bool ReemplazoEnCurso::pasar_la_marca(bool final, std::string& salida)
{
    // A byte-order mark is no text: it is written back as it was.
    if (crudo.size() < largo_maximo_de_marca && !final)
        return false;
    const std::size_t marca = largo_de_marca(crudo);
    salida.append(crudo, 0, marca);
    crudo.erase(0, marca);
    inicio_de_crudo += marca;
    fin_mantenido = inicio_de_crudo;
    marca_por_comprobar = marca == 0;
    al_inicio = false;
    return true;
}

void ReemplazoEnCurso::decidir(bool final, std::string& salida)
{
    if (al_inicio && !pasar_la_marca(final, salida))
        return;
    // In a file of valid UTF-8, when no occurrence can take in a line end, the text is the bytes
    // themselves: each offset is its own origin.
    std::size_t leido;
    std::string_view t;
    const bool identidad = es_utf8 && !patron.incluye_fin_de_linea() && !comprobar_vecinos;
    if (identidad) {
        leido = final ? crudo.size() : crudo.size() - secuencia_cortada(crudo);
        t = std::string_view(crudo).substr(0, leido);
    } else {
        texto.clear();
        origen.clear();
        leido = decodificar_con_origen(crudo, codificacion, final, texto, origen);
        origen.push_back(static_cast<std::uint32_t>(leido));
        t = texto;
    }
    auto en_crudo = [&](std::size_t k) { return identidad ? k : std::size_t(origen[k]); };

    // An occurrence that starts before `limite` ends inside the text decoded so far, so that it is
    // the one a reading of the whole file finds; one that starts later may still grow.
    const std::size_t limite =
        final ? t.size() : al_inicio_de_caracter(t, t.size() > largo_maximo ? t.size() - largo_maximo : 0);
    const std::size_t antes = salida.size();
    std::size_t copiado = 0;
    std::size_t desde = 0;
    while (const auto ocurrencia = patron.siguiente_ocurrencia(t, desde)) {
        if (ocurrencia->first >= limite)
            break;
        const std::size_t inicio = en_crudo(ocurrencia->first);
        mantener(copiado, inicio, salida);
        salida.append(reemplazo);
        anotar(reemplazo, true);
        fin_mantenido = sin_mantener;
        copiado = en_crudo(ocurrencia->second);
        ++cuantas;
        cambio = cambio || std::string_view(crudo).substr(inicio, copiado - inicio) != reemplazo;
        if (comprobar_vecinos) {
            esperado.append(t.substr(desde, ocurrencia->first - desde));
            esperado.append(reemplazo_como_texto);
        }
        desde = ocurrencia->second;
    }
    const std::size_t hasta = en_crudo(std::max(desde, limite));
    mantener(copiado, hasta, salida);
    crudo.erase(0, hasta);
    inicio_de_crudo += hasta;
    if (comprobar_vecinos) {
        esperado.append(t.substr(desde, std::max(desde, limite) - desde));
        comprobar(std::string_view(salida).substr(antes), final);
    }
}

void ReemplazoEnCurso::anotar(std::string_view nuevos, bool empalme)
{
    // An empty replacement is no unit of its own: what came before it meets what comes after.
    if (nuevos.empty())
        return;
    const bool utf16 = es_utf16(codificacion);
    const bool big_endian = codificacion == Codificacion::utf16be;
    const std::size_t unidad = utf16 ? 2 : 1;
    auto unidad_en = [&](std::size_t i) {
        return utf16 ? unidad_utf16(nuevos.data() + i, big_endian)
                     : static_cast<char16_t>(static_cast<unsigned char>(nuevos[i]));
    };
    if (empalme && ultima_unidad && nuevos.size() >= unidad && se_unen(*ultima_unidad, unidad_en(0), utf16))
        vecinos = true;
    // Only the odd last byte of a UTF-16 file leaves a part of a unit, and nothing comes after it.
    ultima_unidad = nuevos.size() >= unidad && nuevos.size() % unidad == 0
                        ? std::optional<char16_t>(unidad_en(nuevos.size() - unidad))
                        : std::nullopt;
    // A file without a mark read again would take new first bytes that make one for its mark: a
    // U+FEFF of the text, or "ÿþ" of a page read as Windows-1252, would be lost, or the whole file
    // read as UTF-16.
    if (marca_por_comprobar) {
        primeros_nuevos.append(nuevos.substr(0, largo_maximo_de_marca - primeros_nuevos.size()));
        if (largo_de_marca(primeros_nuevos) != 0)
            vecinos = true;
        marca_por_comprobar = primeros_nuevos.size() < largo_maximo_de_marca;
    }
}

void ReemplazoEnCurso::comprobar(std::string_view nuevos, bool final)
{
    if (vecinos)
        return;
    nuevos_sin_leer.append(nuevos);
    const std::size_t leidos = decodificar_con_origen(nuevos_sin_leer, codificacion, final, leido_de_nuevo, descartado);
    nuevos_sin_leer.erase(0, leidos);
    descartado.clear();
    const std::size_t comun = std::min(leido_de_nuevo.size(), esperado.size());
    if (leido_de_nuevo.compare(0, comun, esperado, 0, comun) != 0 ||
        (final && leido_de_nuevo.size() != esperado.size())) {
        vecinos = true;
        return;
    }
    leido_de_nuevo.erase(0, comun);
    esperado.erase(0, comun);
}

std::optional<std::string> contenido_reemplazado(std::string_view bytes, const Patron& patron, std::string_view reemplazo,
                                                 Desenlace* rechazo)
{
    ExamenDeCodificacion examen;
    examen.agregar(bytes);
    const Codificacion codificacion = examen.veredicto();
    const std::optional<std::string> codificado = codificar_para(reemplazo, codificacion);
    if (!codificado) {
        if (rechazo != nullptr)
            *rechazo = por_que_no_se_escribe(codificacion);
        return std::nullopt;
    }
    ReemplazoEnCurso en_curso(patron, reemplazo, codificacion);
    std::string salida;
    salida.reserve(bytes.size());
    en_curso.agregar(bytes, salida);
    en_curso.terminar(salida);
    if (en_curso.cambia_vecinos()) {
        if (rechazo != nullptr)
            *rechazo = Desenlace::cambiaria_vecinos;
        return std::nullopt;
    }
    return salida;
}

namespace {

// How a read of the file to its end ended.
enum class FinDeLectura : std::uint8_t { al_final, detenida, fallida };

// The file read for its new content, from its start, a piece at a time. The progress is told each
// byte once, however often it is read.
class LecturaDelOrigen {
public:
    LecturaDelOrigen(ManejoNativo origen, std::size_t tamano_de_bloque, const std::function<void(std::uint64_t)>& avance)
        : origen(origen), avance(avance)
    {
        // No larger than the file: most files are far smaller than a piece, and zeroing a whole
        // piece for each of them cost more than rewriting them.
        const std::optional<EstadoArchivo> estado = estado_de(origen);
        const std::uint64_t tamano = estado ? estado->identidad.tamano + 1 : tamano_de_bloque;
        bloque.assign(static_cast<std::size_t>(std::min<std::uint64_t>(tamano_de_bloque, tamano)), '\0');
        grande = estado && estado->identidad.tamano > tamano_de_bloque;
    }

    // Reads on to the end, handing each part to `tomar`, which returns false to stop.
    template <class Tomar>
    FinDeLectura leer(const Tomar& tomar)
    {
        for (;;) {
            const std::int64_t n = leer_en(origen, bloque.data(), bloque.size(), leido);
            if (n < 0) {
                fallo = errno != 0 ? errno : EIO;
                return FinDeLectura::fallida;
            }
            if (n == 0)
                return FinDeLectura::al_final;
            leido += static_cast<std::uint64_t>(n);
            if (!tomar(std::string_view(bloque.data(), static_cast<std::size_t>(n))))
                return FinDeLectura::detenida;
        }
    }
    // Tells the progress the bytes read so far that it was not told yet.
    void contar()
    {
        if (avance && leido > contado) {
            avance(leido - contado);
            contado = leido;
        }
    }
    // The next read is from the start again.
    void volver_al_inicio() { leido = 0; }

    // Larger than a piece: its kept stretches go to the output as such.
    bool grande = false;
    // The error number of the read that failed.
    int fallo = 0;

private:
    const ManejoNativo origen;
    const std::function<void(std::uint64_t)>& avance;
    std::string bloque;
    std::uint64_t leido = 0;
    std::uint64_t contado = 0;
};

// One making of the new content from the file's start, as for `codificacion`, handed on to
// `destino` as it is made.
class Ronda {
public:
    Ronda(const Patron& patron, std::string_view reemplazo, Codificacion codificacion, std::size_t codificado,
          const SalidaDeContenido& destino, std::size_t tamano_de_bloque, bool grande)
        : en_curso(patron, reemplazo, codificacion), destino(destino), tamano_de_bloque(tamano_de_bloque),
          // A long replacement of a short text can make much more than it reads, and a decoded
          // part takes several times its bytes: feed it in parts small enough that what one part
          // makes stays about the size of a piece.
          porcion(std::min<std::size_t>(std::size_t(1) << 20,
                                      std::max<std::size_t>(4096, tamano_de_bloque / (1 + codificado))))
    {
        // A file larger than a piece is copied in long stretches, each at least a quarter of a
        // part so that most of a part goes in one; a smaller file costs less as one write of its
        // bytes.
        if (destino.conservar && grande)
            en_curso.apartar_tramos([this](std::uint64_t desde, std::uint64_t largo) { return apartar(desde, largo); },
                                    std::min<std::size_t>(std::size_t(64) << 10, porcion / 4));
    }
    Ronda(const Ronda&) = delete;
    Ronda& operator=(const Ronda&) = delete;

    // Takes the next bytes of the file: false when the content cannot go on (refused, or the
    // output failed).
    bool tomar(std::string_view bytes)
    {
        for (std::size_t i = 0; i < bytes.size(); i += porcion) {
            en_curso.agregar(bytes.substr(i, porcion), salida);
            if (en_curso.cambia_vecinos() || en_curso.detenido())
                return false;
            if (salida.size() >= tamano_de_bloque && !entregar())
                return false;
        }
        return true;
    }

    // What the content came to, once the file was read to its end (`entero`) or stopped.
    DesenlaceDelContenido terminar(bool entero)
    {
        if (entero)
            en_curso.terminar(salida);
        // Refused as a whole: what was written of it goes with the temporary file.
        if (en_curso.cambia_vecinos())
            return DesenlaceDelContenido::rechazado(Desenlace::cambiaria_vecinos);
        if (!entero || en_curso.detenido() || !entregar())
            return DesenlaceDelContenido::salida_fallida();
        if (en_curso.cambia())
            return DesenlaceDelContenido::hecho();
        return DesenlaceDelContenido::sin_cambios(en_curso.reemplazadas() == 0 ? Desenlace::solo_dentro_de_caracter
                                                                               : Desenlace::sin_cambios);
    }

private:
    // Hands on the kept stretch waiting and the bytes made after it.
    bool entregar()
    {
        const bool bien = (tramo_largo == 0 || destino.conservar(tramo_desde, std::exchange(tramo_largo, 0))) &&
                          (salida.empty() || destino.escribir(salida));
        salida.clear();
        return bien;
    }
    // A kept stretch, joined to the one waiting when it continues it, up to a piece: a file with
    // few occurrences is copied in few long stretches, each soon after it was read, so that its
    // way to the device starts while the rest is read.
    bool apartar(std::uint64_t desde, std::uint64_t largo)
    {
        if (salida.empty() && tramo_largo > 0 && tramo_desde + tramo_largo == desde &&
            tramo_largo + largo <= tamano_de_bloque) {
            tramo_largo += largo;
            return true;
        }
        if (!entregar())
            return false;
        tramo_desde = desde;
        tramo_largo = largo;
        return true;
    }

    ReemplazoEnCurso en_curso;
    const SalidaDeContenido& destino;
    const std::size_t tamano_de_bloque;
    const std::size_t porcion;
    // The new bytes not yet handed on, which come after the kept stretch waiting, if any.
    std::string salida;
    std::uint64_t tramo_desde = 0, tramo_largo = 0;
};

// The content made as for UTF-8 while the verdict is examined on the same reads: its outcome, or,
// when a byte rules UTF-8 out, the file's encoding, the content then to be made again.
std::variant<DesenlaceDelContenido, Codificacion> escribir_como_utf8(LecturaDelOrigen& lectura, const Patron& patron,
                                                                     std::string_view reemplazo,
                                                                     const SalidaDeContenido& destino,
                                                                     std::size_t tamano_de_bloque)
{
    ExamenDeCodificacion examen;
    Ronda ronda(patron, reemplazo, Codificacion::utf8, reemplazo.size(), destino, tamano_de_bloque, lectura.grande);
    const FinDeLectura fin = lectura.leer([&](std::string_view bytes) {
        examen.agregar(bytes);
        if (examen.descarta_utf8())
            return false;
        lectura.contar();
        return ronda.tomar(bytes);
    });
    if (fin == FinDeLectura::fallida)
        return DesenlaceDelContenido::lectura_fallida(lectura.fallo);
    // What was made holds only if the whole file is UTF-8 indeed, and whatever stopped it (the
    // text refused, the output failed) is told only then: a binary file is refused as such.
    if (fin == FinDeLectura::detenida && lectura.leer([&](std::string_view bytes) {
            examen.agregar(bytes);
            return !examen.decidido();
        }) == FinDeLectura::fallida)
        return DesenlaceDelContenido::lectura_fallida(lectura.fallo);
    if (examen.veredicto() != Codificacion::utf8)
        return examen.veredicto();
    return ronda.terminar(fin == FinDeLectura::al_final);
}

// The content made again from the start in `codificacion`, the file's own encoding, which is not
// UTF-8, after what was handed on as for UTF-8 is dropped.
DesenlaceDelContenido escribir_en_su_codificacion(LecturaDelOrigen& lectura, const Patron& patron,
                                                  std::string_view reemplazo, Codificacion codificacion,
                                                  const SalidaDeContenido& destino, std::size_t tamano_de_bloque)
{
    if (codificacion == Codificacion::binario)
        return DesenlaceDelContenido::rechazado(Desenlace::archivo_binario);
    if (!destino.reiniciar())
        return DesenlaceDelContenido::salida_fallida();
    const std::optional<std::string> codificado = codificar_para(reemplazo, codificacion);
    if (!codificado)
        return DesenlaceDelContenido::rechazado(por_que_no_se_escribe(codificacion));
    Ronda ronda(patron, reemplazo, codificacion, codificado->size(), destino, tamano_de_bloque, lectura.grande);
    lectura.volver_al_inicio();
    const FinDeLectura fin = lectura.leer([&](std::string_view bytes) {
        lectura.contar();
        return ronda.tomar(bytes);
    });
    if (fin == FinDeLectura::fallida)
        return DesenlaceDelContenido::lectura_fallida(lectura.fallo);
    return ronda.terminar(fin == FinDeLectura::al_final);
}

} // namespace

DesenlaceDelContenido escribir_reemplazado(ManejoNativo origen, const Patron& patron, std::string_view reemplazo,
                                           const SalidaDeContenido& destino, std::size_t tamano_de_bloque,
                                           const std::function<void(std::uint64_t)>& avance)
{
    assert(tamano_de_bloque > 0);
    // How the replacement is written depends on the whole file, but most files are valid UTF-8:
    // the content is made as for one, and made again from the start in the file's own encoding
    // only when a byte rules UTF-8 out, which a legacy page most often does in its first piece.
    LecturaDelOrigen lectura(origen, tamano_de_bloque, avance);
    const std::variant<DesenlaceDelContenido, Codificacion> como_utf8 =
        escribir_como_utf8(lectura, patron, reemplazo, destino, tamano_de_bloque);
    if (const DesenlaceDelContenido* hecho = std::get_if<DesenlaceDelContenido>(&como_utf8))
        return *hecho;
    return escribir_en_su_codificacion(lectura, patron, reemplazo, std::get<Codificacion>(como_utf8), destino,
                                       tamano_de_bloque);
}
