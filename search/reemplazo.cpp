#include "reemplazo.h"

#include "lectura_utf8.h"

#include <cstring>
#include <vector>

namespace {

std::string con_separador(std::string texto, std::string_view separador)
{
    if (separador == "\n")
        return texto;
    std::string salida;
    salida.reserve(texto.size() + texto.size() / 16);
    for (const char c : texto) {
        if (c == '\n')
            salida.append(separador);
        else
            salida.push_back(c);
    }
    return salida;
}

// Appends to `salida` the bytes of one line (`crudo`, its line end included) with each
// occurrence whose bytes all decoded, one after the other, replaced.
void reemplazar_linea_exacta(std::string_view crudo, std::size_t largo_contenido, const Patron& patron,
                             std::string_view reemplazo, std::string& salida, std::string& decodificada,
                             std::vector<std::size_t>& origen)
{
    decodificada.clear();
    origen.clear();
    decodificar_utf8_con_origen(crudo.substr(0, largo_contenido), decodificada, origen);
    const bool con_fin = largo_contenido < crudo.size();
    if (con_fin) {
        decodificada.push_back('\n');
        origen.push_back(largo_contenido);
    }
    // End, in `crudo`, of the decoded byte k: the line end may be two bytes (CR LF) for one LF.
    auto fin_original = [&](std::size_t k) {
        return con_fin && k + 1 == decodificada.size() ? crudo.size() : origen[k] + 1;
    };

    std::size_t copiado = 0;
    std::size_t desde = 0;
    while (const auto ocurrencia = patron.siguiente_ocurrencia(decodificada, desde)) {
        const auto [a, b] = *ocurrencia;
        desde = b;
        bool seguida = true;
        for (std::size_t k = a; k + 1 < b && seguida; ++k)
            seguida = fin_original(k) == origen[k + 1];
        if (!seguida)
            continue;
        salida.append(crudo.substr(copiado, origen[a] - copiado));
        salida.append(reemplazo);
        copiado = fin_original(b - 1);
    }
    salida.append(crudo.substr(copiado));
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

std::string contenido_reemplazado(std::string_view bytes, const Patron& patron, std::string_view reemplazo,
                                  std::string_view separador)
{
    const bool texto_limpio = std::memchr(bytes.data(), '\0', bytes.size()) == nullptr && es_utf8_valido(bytes);
    if (texto_limpio) {
        // Without a CR, the bytes already are the text as the pass reads it.
        std::string normalizado;
        std::string_view texto = bytes;
        if (std::memchr(bytes.data(), '\r', bytes.size()) != nullptr) {
            normalizado = texto_normalizado(bytes);
            texto = normalizado;
        }
        return con_separador(reemplazar_todo(texto, patron, reemplazo), separador);
    }

    // Line by line gives the same as the whole text at once for every file the pass rewrites:
    // a line of it held the text, so the text has no line end but perhaps as its last character,
    // and no occurrence crosses from one line into the next.
    std::string salida;
    salida.reserve(bytes.size());
    std::string decodificada;
    std::vector<std::size_t> origen;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t contenido = buscar_fin_de_linea(bytes.substr(i));
        std::size_t fin = i + contenido;
        if (fin < bytes.size())
            fin += bytes[fin] == '\r' && fin + 1 < bytes.size() && bytes[fin + 1] == '\n' ? 2 : 1;
        reemplazar_linea_exacta(bytes.substr(i, fin - i), contenido, patron, reemplazo, salida, decodificada,
                                origen);
        i = fin;
    }
    return salida;
}
