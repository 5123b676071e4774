// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lectura/lectura_archivo.h"

#include "texto/fin_de_linea.h"
#include "texto/utf16.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>


namespace {

// Line ends in a block as it comes: decoded text or undecoded bytes (`Codificacion::utf8`), or
// undecoded UTF-16 code units.
struct FinesDeLinea {
    Codificacion crudo = Codificacion::utf8;

    bool utf16() const { return es_utf16(crudo); }
    bool big_endian() const { return crudo == Codificacion::utf16be; }
    std::size_t buscar(std::string_view b) const { return utf16() ? buscar_fin_de_linea_utf16(b, big_endian()) : buscar_fin_de_linea(b); }
    std::size_t largo(std::string_view b, std::size_t i) const
    {
        return utf16() ? largo_fin_de_linea_utf16(b, i, big_endian()) : *largo_fin_de_linea(b, i);
    }
    std::size_t contar(std::string_view b) const
    {
        return utf16() ? contar_fines_de_linea_utf16(b, big_endian()) : contar_fines_de_linea(b);
    }
};

// The lines of one block of whole lines that hold the text. `numero` is the number of the
// block's first line on entry and of the line after the block on return, except in the last
// block (`final`), where lines after the last match are not counted. With `sin_decodificar` the
// block is the undecoded bytes of a file read in `codificacion` (`LineasConTexto`).
void buscar_en_bloque(const Patron& patron, std::string_view bloque, bool final, std::uint64_t& numero,
                      Lineas& lineas, bool sin_decodificar = false, Codificacion codificacion = Codificacion::utf8)
{
    // The matcher finds the lines that hold the text in the whole block at once, unless the text
    // may cross a line end, when every line is tested on its own.
    if (patron.busca_en_bytes()) {
        const FinesDeLinea fines{sin_decodificar ? codificacion : Codificacion::utf8};
        LineasConTexto con_texto(patron, bloque, sin_decodificar, fines.crudo);
        std::size_t contado = 0;
        while (const auto linea = con_texto.siguiente(contado)) {
            const auto [inicio, fin] = *linea;
            numero += fines.contar(bloque.substr(contado, inicio - contado));
            lineas.push_back(numero);
            if (fin == bloque.size()) {
                contado = fin;
                break;
            }
            contado = fin + fines.largo(bloque, fin);
            ++numero;
        }
        // Lines are counted only up to each match; past the last one only a later block needs them.
        if (!final)
            numero += fines.contar(bloque.substr(contado));
        return;
    }

    thread_local std::string con_su_fin;
    std::size_t i = 0;
    while (i < bloque.size()) {
        const std::size_t largo = buscar_fin_de_linea(bloque.substr(i));
        std::string_view linea = bloque.substr(i, largo);
        const bool con_fin = i + largo < bloque.size();
        if (con_fin && patron.incluye_fin_de_linea()) {
            con_su_fin.assign(linea);
            con_su_fin.push_back('\n');
            linea = con_su_fin;
        }
        if (patron.linea_coincide(linea))
            lineas.push_back(numero);
        i += largo;
        if (con_fin) {
            i += *largo_fin_de_linea(bloque, i);
            ++numero;
        }
    }
}

// A line longer than the reader's largest buffer, taken piece by piece.
class LineaLarga {
public:
    explicit LineaLarga(const Patron& patron) : texto(patron) {}

    // The next piece of the line, decoded; `con_fin` when the line has a line end after it.
    void seguir(std::string_view trozo, bool con_fin)
    {
        if (texto.contiene())
            return;
        texto.anadir(trozo);
        if (con_fin)
            texto.anadir("\n");
    }

    bool contiene() const { return texto.contiene(); }
    bool activa() const { return en_curso; }
    void empezar() { en_curso = true; }
    void terminar()
    {
        en_curso = false;
        texto.reiniciar();
    }

private:
    bool en_curso = false;
    TextoEnTrozos texto;
};

} // namespace

BusquedaEnTrozo buscar_en_trozo(const Patron& patron, ManejoNativo archivo, const Trozo& trozo, std::vector<char>& memoria,
                                const TamanosLectura& tamanos, std::atomic<std::uint64_t>* avance)
{
    std::uint64_t contados = 0;
    LectorBloques lector(memoria, trozo.tamano, trozo.desde, tamanos, trozo.codificacion, patron.busca_sin_decodificar(),
                         patron.busca_en_utf16_sin_decodificar());
    BusquedaEnTrozo busqueda;
    std::uint64_t numero = 1;
    LineaLarga larga(patron);
    auto cerrar_linea_larga = [&] {
        if (larga.contiene())
            busqueda.lineas.push_back(numero);
        larga.terminar();
    };
    while (const auto leido = lector.siguiente(archivo)) {
        if (avance != nullptr) {
            avance->fetch_add(lector.bytes_leidos() - contados, std::memory_order_relaxed);
            contados = lector.bytes_leidos();
        }
        std::string_view bloque = *leido;
        if (lector.parcial()) {
            larga.empezar();
            larga.seguir(bloque, false);
            continue;
        }
        const FinesDeLinea fines{lector.sin_decodificar() ? lector.codificacion() : Codificacion::utf8};
        if (larga.activa()) {
            // The block starts with the end of the long line.
            const std::size_t fin = fines.buscar(bloque);
            const bool con_fin = fin < bloque.size();
            std::string_view final_de_linea = bloque.substr(0, fin);
            thread_local std::string decodificado;
            if (fines.utf16()) {
                decodificado.clear();
                decodificar_utf16(final_de_linea, fines.big_endian(), true, decodificado);
                final_de_linea = decodificado;
            } else if (lector.sin_decodificar()) {
                final_de_linea = texto_de_bytes(final_de_linea, decodificado);
            }
            larga.seguir(final_de_linea, con_fin);
            cerrar_linea_larga();
            if (!con_fin)
                continue;
            ++numero;
            bloque.remove_prefix(fin + fines.largo(bloque, fin));
        }
        buscar_en_bloque(patron, bloque, trozo.ultimo && lector.final(), numero, busqueda.lineas,
                         lector.sin_decodificar(), lector.codificacion());
    }
    if (larga.activa())
        cerrar_linea_larga();
    busqueda.fines_de_linea = numero - 1;
    busqueda.bytes_leidos = lector.bytes_leidos();
    busqueda.fallo = lector.error();
    // Pieces wait for one another to be joined: they hold no unused room meanwhile.
    busqueda.lineas.ajustar();
    return busqueda;
}

BusquedaEnTrozo buscar_en_contenido(const Patron& patron, std::string_view contenido)
{
    BusquedaEnTrozo busqueda;
    busqueda.bytes_leidos = contenido.size();
    // Decoded as the block reader decodes a file that fits in its first buffer.
    const Codificacion codificacion = codificacion_por_marca(contenido);
    contenido.remove_prefix(largo_de_marca(contenido));
    thread_local std::string texto;
    const bool sin_decodificar = es_utf16(codificacion) ? patron.busca_en_utf16_sin_decodificar()
                                                        : patron.busca_sin_decodificar();
    if (es_utf16(codificacion) && !sin_decodificar) {
        texto.clear();
        decodificar_utf16(contenido, codificacion == Codificacion::utf16be, true, texto);
        contenido = texto;
    } else if (!sin_decodificar) {
        contenido = texto_de_bytes(contenido, texto);
    }
    std::uint64_t numero = 1;
    buscar_en_bloque(patron, contenido, true, numero, busqueda.lineas, sin_decodificar, codificacion);
    busqueda.fines_de_linea = numero - 1;
    return busqueda;
}

std::vector<Trozo> trocear(ManejoNativo archivo, std::uint64_t tamano, std::uint64_t tamano_de_trozo,
                           Codificacion codificacion)
{
    if (tamano_de_trozo == 0)
        throw std::invalid_argument("tamaño de trozo 0");
    // Where the first line end at or after `desde` in `ventana` ends: after an LF byte, or in
    // UTF-16 after an LF code unit, which starts at an even offset of the file.
    auto tras_lf = [&](const char* ventana, std::size_t n, std::uint64_t desde) -> std::optional<std::uint64_t> {
        if (!es_utf16(codificacion)) {
            const void* lf = std::memchr(ventana, '\n', n);
            if (lf == nullptr)
                return std::nullopt;
            return desde + static_cast<std::uint64_t>(static_cast<const char*>(lf) - ventana) + 1;
        }
        const char alto = codificacion == Codificacion::utf16be ? '\0' : '\n';
        const char bajo = codificacion == Codificacion::utf16be ? '\n' : '\0';
        for (std::size_t k = desde % 2; k + 1 < n; k += 2)
            if (ventana[k] == alto && ventana[k + 1] == bajo)
                return desde + k + 2;
        return std::nullopt;
    };
    std::vector<std::uint64_t> cortes{0};
    std::vector<char> ventana(std::min<std::uint64_t>(tamano_de_trozo, 64 * 1024));
    for (std::uint64_t nominal = tamano_de_trozo; nominal + tamano_de_trozo / 2 < tamano;
         nominal += tamano_de_trozo) {
        if (nominal <= cortes.back())
            continue;
        // A page first, as most lines are short: the cuts are read one after another before any
        // piece is searched, and a large file on many threads has a hundred of them.
        std::optional<std::uint64_t> corte;
        std::int64_t n = 0;
        for (const std::size_t leer : {std::min<std::size_t>(ventana.size(), 4096), ventana.size()}) {
            n = leer_en(archivo, ventana.data(), leer, nominal);
            if (n <= 0)
                break;
            corte = tras_lf(ventana.data(), static_cast<std::size_t>(n), nominal);
            if (corte || leer == ventana.size() || nominal + static_cast<std::uint64_t>(n) >= tamano)
                break;
        }
        if (n <= 0)
            break;
        if (corte)
            cortes.push_back(*corte);
    }
    std::vector<Trozo> trozos;
    for (std::size_t k = 0; k < cortes.size(); ++k) {
        const std::uint64_t hasta = k + 1 < cortes.size() ? cortes[k + 1] : tamano;
        trozos.push_back({cortes[k], hasta - cortes[k], k + 1 == cortes.size(), codificacion});
    }
    return trozos;
}

std::optional<Lineas> unir_trozos(std::vector<BusquedaEnTrozo>& trozos)
{
    if (std::any_of(trozos.begin(), trozos.end(), [](const BusquedaEnTrozo& t) { return t.fallo; }))
        return std::nullopt;
    if (trozos.size() == 1)
        return std::move(trozos.front().lineas);
    // Room for all at once, each piece's first gap written again in up to 10 bytes; each piece's
    // numbers are let go as they are joined, so a file of millions of matching lines never holds
    // them twice over.
    Lineas lineas;
    std::size_t largo = 0;
    for (const BusquedaEnTrozo& t : trozos)
        largo += t.lineas.largo_en_bytes() + 10;
    lineas.reservar(largo);
    std::uint64_t antes = 0;
    for (BusquedaEnTrozo& t : trozos) {
        lineas.anadir(t.lineas, antes);
        t.lineas = Lineas();
        antes += t.fines_de_linea;
    }
    return lineas;
}

