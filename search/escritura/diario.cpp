// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/diario.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t trozo = std::size_t(1) << 20;

// A 64-bit check of a stream of bytes, fed in any cuts: it tells a journal cut short or changed by
// accident from a whole one. Nobody else can write a journal that is trusted (diario.h), so the
// check need not resist someone who would forge it.
class Comprobacion {
public:
    void anadir(const char* datos, std::size_t largo)
    {
        total += largo;
        while (largo > 0) {
            if (en_espera == 0)
                while (largo >= 8) {
                    std::uint64_t palabra;
                    std::memcpy(&palabra, datos, 8);
                    mezclar(palabra);
                    datos += 8;
                    largo -= 8;
                }
            if (largo == 0)
                break;
            espera[en_espera++] = *datos++;
            --largo;
            if (en_espera == 8) {
                std::uint64_t palabra;
                std::memcpy(&palabra, espera, 8);
                mezclar(palabra);
                en_espera = 0;
            }
        }
    }
    std::uint64_t valor() const
    {
        std::uint64_t resto = 0;
        std::memcpy(&resto, espera, en_espera);
        std::uint64_t h = estado ^ (resto * 0x9E3779B97F4A7C15ull) ^ total;
        // A final mix (MurmurHash3's): every bit of the state moves every bit of the result.
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return h;
    }

private:
    void mezclar(std::uint64_t palabra)
    {
        estado ^= palabra * 0x87C37B91114253D5ull;
        estado = (estado << 31 | estado >> 33) * 0x4CF5AD432745937Full + 0x52DCE729;
    }

    std::uint64_t estado = 0x243F6A8885A308D3ull;
    std::uint64_t total = 0;
    char espera[8] = {};
    std::size_t en_espera = 0;
};

// Reads exactly `largo` bytes at `desde`: false when the file ends first or a read fails.
bool leer_entero(ManejoNativo archivo, char* destino, std::size_t largo, std::uint64_t desde)
{
    while (largo > 0) {
        const std::int64_t n = leer_en(archivo, destino, largo, desde);
        if (n <= 0)
            return false;
        destino += n;
        largo -= static_cast<std::size_t>(n);
        desde += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The fields of a record, before its check; the check covers them too.
std::string campos(const RegistroDeDiario& r)
{
    char texto[128];
    std::snprintf(texto, sizeof texto, "\ntesmivar-diario 2 %020" PRIu64 " %020" PRIu64 " %020" PRIu64 " %020" PRIu64 " ",
                  r.dispositivo, r.nodo, r.tamano_nuevo, r.tamano_viejo);
    return texto;
}

std::optional<std::uint64_t> comprobar(ManejoNativo diario, const RegistroDeDiario& r, const std::string& sus_campos)
{
    Comprobacion suma;
    std::vector<char> memoria(trozo);
    const std::uint64_t largo = r.tamano_nuevo + r.tamano_viejo;
    for (std::uint64_t desde = 0; desde < largo;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(trozo, largo - desde));
        if (!leer_entero(diario, memoria.data(), n, desde))
            return std::nullopt;
        suma.anadir(memoria.data(), n);
        desde += n;
    }
    suma.anadir(sus_campos.data(), sus_campos.size());
    return suma.valor();
}

std::string con_comprobacion(const std::string& sus_campos, std::uint64_t valor)
{
    char final[32];
    std::snprintf(final, sizeof final, "%016" PRIx64 "\n", valor);
    const std::string registro = sus_campos + final;
    // Padded in front: its own start then never depends on the numbers.
    return std::string(largo_del_registro - registro.size(), ' ') + registro;
}

// Where `largo` bytes of `a` from `desde_a` first differ from those of `b` from `desde_b` (zeros
// where `b` is `manejo_nulo`): `largo` when they do not; nothing when a read fails.
std::optional<std::uint64_t> primera_diferencia(ManejoNativo a, std::uint64_t desde_a, ManejoNativo b,
                                                std::uint64_t desde_b, std::uint64_t largo)
{
    std::vector<char> de_a(trozo), de_b(trozo, '\0');
    for (std::uint64_t hecho = 0; hecho < largo;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(trozo, largo - hecho));
        if (!leer_entero(a, de_a.data(), n, desde_a + hecho) ||
            (b != manejo_nulo && !leer_entero(b, de_b.data(), n, desde_b + hecho)))
            return std::nullopt;
        const auto fin = de_a.begin() + static_cast<std::ptrdiff_t>(n);
        if (const auto distinto = std::mismatch(de_a.begin(), fin, de_b.begin()).first; distinto != fin)
            return hecho + static_cast<std::uint64_t>(distinto - de_a.begin());
        hecho += n;
    }
    return largo;
}

} // namespace

std::optional<std::string> registro_de_diario(ManejoNativo diario, const RegistroDeDiario& registro)
{
    const std::string sus_campos = campos(registro);
    const std::optional<std::uint64_t> valor = comprobar(diario, registro, sus_campos);
    if (!valor)
        return std::nullopt;
    return con_comprobacion(sus_campos, *valor);
}

std::optional<RegistroDeDiario> leer_diario(ManejoNativo diario, std::uint64_t tamano)
{
    if (tamano < largo_del_registro)
        return std::nullopt;
    char ultimos[largo_del_registro + 1] = {};
    if (!leer_entero(diario, ultimos, largo_del_registro, tamano - largo_del_registro))
        return std::nullopt;
    const std::string_view registro(ultimos, largo_del_registro);
    const std::size_t inicio = registro.find('\n');
    RegistroDeDiario r;
    std::uint64_t valor = 0;
    if (inicio == std::string_view::npos ||
        std::sscanf(ultimos + inicio, "\ntesmivar-diario 2 %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNx64,
                    &r.dispositivo, &r.nodo, &r.tamano_nuevo, &r.tamano_viejo, &valor) != 5)
        return std::nullopt;
    // Lengths that overflow, or do not add up to the journal's own, are no record of ours.
    if (r.tamano_nuevo > tamano || r.tamano_viejo > tamano ||
        r.tamano_nuevo + r.tamano_viejo + largo_del_registro != tamano)
        return std::nullopt;
    // Written again from what was read: only a record exactly as this program writes it passes.
    const std::string sus_campos = campos(r);
    if (con_comprobacion(sus_campos, valor) != registro || comprobar(diario, r, sus_campos) != valor)
        return std::nullopt;
    return r;
}

FrenteAlDiario comparar_con_diario(ManejoNativo archivo, ManejoNativo diario, const RegistroDeDiario& r)
{
    const std::optional<EstadoArchivo> estado = estado_de(archivo);
    if (!estado)
        return FrenteAlDiario::error_de_lectura;
    const std::uint64_t tamano = estado->identidad.tamano;
    const std::uint64_t nuevo = r.tamano_nuevo, viejo = r.tamano_viejo;
    if (tamano == viejo) {
        const std::optional<std::uint64_t> d = primera_diferencia(archivo, 0, diario, nuevo, viejo);
        if (!d)
            return FrenteAlDiario::error_de_lectura;
        if (*d == viejo)
            return FrenteAlDiario::contenido_viejo;
    }
    if (tamano == nuevo) {
        const std::optional<std::uint64_t> d = primera_diferencia(archivo, 0, diario, 0, nuevo);
        if (!d)
            return FrenteAlDiario::error_de_lectura;
        if (*d == nuevo)
            return FrenteAlDiario::contenido_nuevo;
    }
    // The overwrite first grows the file to the new length when it is longer, then writes the new
    // bytes from the start, then cuts the file to the new length.
    if (tamano != viejo && tamano != std::max(viejo, nuevo))
        return FrenteAlDiario::cambiado;
    const std::optional<std::uint64_t> nuevos = primera_diferencia(archivo, 0, diario, 0, std::min(tamano, nuevo));
    if (!nuevos)
        return FrenteAlDiario::error_de_lectura;
    const std::uint64_t desde = *nuevos;
    const std::uint64_t hasta_viejo = std::max(desde, std::min(tamano, viejo));
    const std::optional<std::uint64_t> viejos =
        primera_diferencia(archivo, desde, diario, nuevo + desde, hasta_viejo - desde);
    const std::optional<std::uint64_t> ceros =
        primera_diferencia(archivo, hasta_viejo, manejo_nulo, 0, tamano - hasta_viejo);
    if (!viejos || !ceros)
        return FrenteAlDiario::error_de_lectura;
    return *viejos == hasta_viejo - desde && *ceros == tamano - hasta_viejo ? FrenteAlDiario::a_medias
                                                                             : FrenteAlDiario::cambiado;
}
