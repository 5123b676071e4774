// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reemplazo.h"

#include "lectura_utf8.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <optional>


namespace {

bool es_continuacion(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where the sequence that the end of `bytes` may have cut starts, or bytes.size() when none is
// cut. Cutting there changes no decoding: the byte there starts a sequence, so no well-formed
// sequence before it reaches past it.
std::size_t corte_utf8(std::string_view bytes)
{
    for (std::size_t k = 1; k <= std::min<std::size_t>(3, bytes.size()); ++k) {
        const auto c = static_cast<unsigned char>(bytes[bytes.size() - k]);
        if (c < 0x80)
            break;
        if (c >= 0xC0) {
            const std::size_t largo = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return k < largo ? bytes.size() - k : bytes.size();
        }
    }
    return bytes.size();
}

// Moves `limite` back to the start of the character it falls in.
std::size_t al_inicio_de_caracter(std::string_view texto, std::size_t limite)
{
    while (limite > 0 && limite < texto.size() && es_continuacion(texto[limite]))
        --limite;
    return limite;
}

// Appends `bytes` (decoded, no NUL) to `texto` with each line end turned into one LF. A CR as the
// last byte must be left out by the caller until it knows what follows it.
void agregar_normalizado(std::string_view bytes, std::string& texto)
{
    if (std::memchr(bytes.data(), '\r', bytes.size()) == nullptr) {
        texto.append(bytes);
        return;
    }
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            texto.push_back(bytes[i]);
            continue;
        }
        texto.push_back('\n');
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
    }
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

void ExamenDeTexto::agregar(std::string_view trozo)
{
    if (!valido)
        return;
    if (std::memchr(trozo.data(), '\0', trozo.size()) != nullptr) {
        valido = false;
        return;
    }
    if (!pendiente.empty()) {
        // The sequence cut by the last piece, completed by the first bytes of this one.
        const std::string unida = pendiente + std::string(trozo.substr(0, 3));
        if (corte_utf8(unida) == 0) {
            pendiente = unida;
            return;
        }
        const std::size_t largo = longitud_secuencia_utf8(unida);
        if (largo == 0) {
            valido = false;
            return;
        }
        trozo.remove_prefix(largo - pendiente.size());
        pendiente.clear();
    }
    const std::size_t corte = corte_utf8(trozo);
    valido = es_utf8_valido(trozo.substr(0, corte));
    pendiente = trozo.substr(corte);
}

bool ExamenDeTexto::es_texto() const { return valido && pendiente.empty(); }

ReemplazoEnCurso::ReemplazoEnCurso(const Patron& patron, std::string_view reemplazo,
                                   bool es_texto, std::string_view separador)
    : patron(patron), largo_maximo(patron.largo_maximo_de_ocurrencia()), reemplazo(reemplazo), es_texto(es_texto), separador(separador)
{
}

void ReemplazoEnCurso::agregar(std::string_view trozo, std::string& salida)
{
    crudo.append(trozo);
    if (!es_texto) {
        decidir_bytes(false, salida);
        return;
    }
    std::size_t corte = corte_utf8(crudo);
    // Whether a CR and an LF after it are one line end or two is known with the next byte.
    if (corte > 0 && crudo[corte - 1] == '\r')
        --corte;
    agregar_normalizado(std::string_view(crudo).substr(0, corte), texto);
    crudo.erase(0, corte);
    decidir_texto(false, salida);
}

void ReemplazoEnCurso::terminar(std::string& salida)
{
    if (!es_texto) {
        decidir_bytes(true, salida);
        return;
    }
    texto += texto_normalizado(crudo);
    crudo.clear();
    decidir_texto(true, salida);
}

void ReemplazoEnCurso::emitir_texto(std::string_view parte, std::string& salida) const
{
    if (separador == "\n") {
        salida.append(parte);
        return;
    }
    for (const char c : parte) {
        if (c == '\n')
            salida.append(separador);
        else
            salida.push_back(c);
    }
}

void ReemplazoEnCurso::decidir_texto(bool final, std::string& salida)
{
    // An occurrence that starts before `limite` ends inside the text already read, so that it is
    // the one a reading of the whole file finds; one that starts later may still grow.
    const std::size_t limite =
        final ? texto.size()
              : al_inicio_de_caracter(texto, texto.size() > largo_maximo ? texto.size() - largo_maximo : 0);
    std::size_t copiado = 0;
    while (const auto ocurrencia = patron.siguiente_ocurrencia(texto, copiado)) {
        if (ocurrencia->first >= limite)
            break;
        emitir_texto(std::string_view(texto).substr(copiado, ocurrencia->first - copiado), salida);
        emitir_texto(reemplazo, salida);
        copiado = ocurrencia->second;
    }
    const std::size_t hasta = std::max(copiado, limite);
    emitir_texto(std::string_view(texto).substr(copiado, hasta - copiado), salida);
    texto.erase(0, hasta);
}

void ReemplazoEnCurso::decidir_bytes(bool final, std::string& salida)
{
    // Line by line gives the same as the whole text at once for every file the pass rewrites:
    // a line of it held the text, so the text has no line end but perhaps as its last character,
    // and no occurrence crosses from one line into the next.
    std::size_t pos = 0;
    while (pos < crudo.size()) {
        const std::size_t fin = pos + buscar_fin_de_linea(std::string_view(crudo).substr(pos));
        if (fin < crudo.size()) {
            const std::optional<std::size_t> largo = largo_fin_de_linea(crudo, fin, !final);
            if (!largo) {
                pos = decidir_linea(pos, fin - pos, 0, false, salida);
                break;
            }
            decidir_linea(pos, fin - pos, *largo, true, salida);
            pos = fin + *largo;
            continue;
        }
        if (final) {
            decidir_linea(pos, crudo.size() - pos, 0, true, salida);
            pos = crudo.size();
        } else {
            pos = decidir_linea(pos, corte_utf8(std::string_view(crudo).substr(pos)), 0, false, salida);
        }
        break;
    }
    crudo.erase(0, pos);
}

std::size_t ReemplazoEnCurso::decidir_linea(std::size_t inicio, std::size_t contenido, std::size_t largo_fin,
                                            bool completa, std::string& salida)
{
    const std::string_view linea = std::string_view(crudo).substr(inicio, contenido + largo_fin);
    const std::size_t n_emitidos = emitidos.size();
    decodificada = emitidos;
    origen.assign(n_emitidos, 0);
    decodificar_utf8_con_origen(linea.substr(0, contenido), decodificada, origen);
    const bool con_fin = largo_fin > 0;
    if (con_fin) {
        decodificada.push_back('\n');
        origen.push_back(contenido);
    }
    // A line end longer than CR LF holds bytes that decoding drops: an occurrence taking it in
    // is interrupted.
    const bool fin_interrumpido = largo_fin > 2;
    // End, in `linea`, of the decoded byte k: the line end may be several bytes for one LF.
    auto fin_original = [&](std::size_t k) {
        return con_fin && k + 1 == decodificada.size() ? linea.size() : origen[k] + 1;
    };
    const std::size_t limite =
        completa ? decodificada.size()
                 : al_inicio_de_caracter(decodificada,
                                         decodificada.size() > largo_maximo ? decodificada.size() - largo_maximo : 0);

    std::size_t copiado = 0;
    std::size_t desde = 0;
    std::optional<std::pair<std::size_t, std::size_t>> siguiente;
    while ((siguiente = patron.siguiente_ocurrencia(decodificada, desde))) {
        const auto [a, b] = *siguiente;
        if (a >= limite)
            break;
        desde = b;
        // Characters already written are followed by dropped bytes: an occurrence taking them
        // in is interrupted.
        bool seguida = a >= n_emitidos && !(fin_interrumpido && b == decodificada.size());
        for (std::size_t k = a; k + 1 < b && seguida; ++k)
            seguida = fin_original(k) == origen[k + 1];
        if (!seguida)
            continue;
        salida.append(linea.substr(copiado, origen[a] - copiado));
        salida.append(reemplazo);
        copiado = fin_original(b - 1);
    }
    if (completa) {
        salida.append(linea.substr(copiado));
        emitidos.clear();
        return inicio + linea.size();
    }

    // The characters from `espera` on may still be part of an occurrence that is not all read.
    std::size_t espera = std::max(desde, limite);
    // Where the bytes of the first character that waits start; the dropped bytes before it
    // are decided.
    auto inicio_crudo = [&](std::size_t k) {
        const std::size_t primero = std::max(k, n_emitidos);
        return primero < decodificada.size() ? origen[primero] : contenido;
    };
    std::size_t hasta = inicio_crudo(espera);
    // Dropped bytes after the last waiting characters interrupt any occurrence that takes those
    // characters in, so their bytes can be written now, unchanged, unless an occurrence that
    // ends before the dropped bytes, which would be replaced, is still possible. Without this a
    // long run of undecodable bytes would all be held.
    std::size_t hueco = n_emitidos;
    const std::size_t n = decodificada.size();
    if (n > n_emitidos && fin_original(n - 1) != contenido) {
        hueco = n;
    } else if (n > n_emitidos) {
        for (std::size_t k = n - 1; k > std::max(espera, n_emitidos); --k)
            if (origen[k] != origen[k - 1] + 1) {
                hueco = k;
                break;
            }
    }
    if (hueco > espera && hueco > n_emitidos &&
        (!siguiente || siguiente->first >= hueco || siguiente->second > hueco)) {
        emitidos = decodificada.substr(espera, hueco - espera);
        hasta = hueco < decodificada.size() ? origen[hueco] : contenido;
    } else {
        emitidos = espera < n_emitidos ? emitidos.substr(espera) : std::string();
    }
    salida.append(linea.substr(copiado, hasta - copiado));
    return inicio + hasta;
}

std::string contenido_reemplazado(std::string_view bytes, const Patron& patron, std::string_view reemplazo,
                                  std::string_view separador)
{
    ExamenDeTexto examen;
    examen.agregar(bytes);
    ReemplazoEnCurso en_curso(patron, reemplazo, examen.es_texto(), separador);
    std::string salida;
    salida.reserve(bytes.size());
    en_curso.agregar(bytes, salida);
    en_curso.terminar(salida);
    return salida;
}

int escribir_reemplazado(ManejoNativo origen, const Patron& patron, std::string_view reemplazo,
                         const std::function<bool(std::string_view)>& escribir, std::size_t tamano_de_pieza,
                         std::string_view separador)
{
    assert(tamano_de_pieza > 0);
    std::string pieza(tamano_de_pieza, '\0');
    auto leer_todo = [&](const auto& tomar) {
        for (std::uint64_t desde = 0;;) {
            const std::int64_t n = leer_en(origen, pieza.data(), pieza.size(), desde);
            if (n < 0)
                return errno != 0 ? errno : EIO;
            if (n == 0)
                return 0;
            desde += static_cast<std::uint64_t>(n);
            if (!tomar(std::string_view(pieza.data(), static_cast<std::size_t>(n))))
                return -1;
        }
    };

    ExamenDeTexto examen;
    if (const int fallo = leer_todo([&](std::string_view trozo) {
            examen.agregar(trozo);
            return true;
        }))
        return fallo;

    ReemplazoEnCurso en_curso(patron, reemplazo, examen.es_texto(), separador);
    std::string salida;
    // A long replacement of a short text can make much more than it reads: feed it in parts
    // small enough that what one part makes stays about the size of a piece.
    const std::size_t parte = std::max<std::size_t>(4096, tamano_de_pieza / (1 + reemplazo.size()));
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
    en_curso.terminar(salida);
    return salida.empty() || escribir(salida) ? 0 : -1;
}
