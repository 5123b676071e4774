#include "plegado.h"

#include "lectura_utf8.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <QChar>
#include <QString>

namespace {

// Folded forms of every character above ASCII whose form differs from itself, taken from Qt's
// Unicode tables once per process: a two-level index over the code points (pages of 256) into
// one pool of UTF-8 bytes.
class TablaPlegado {
public:
    TablaPlegado()
    {
        pagina_de.fill(-1);
        for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            // Final sigma has no capital of its own, so Qt leaves it alone; it must meet σ.
            const char32_t objetivo = c == 0x03C2 ? char32_t(0x03C3) : c;
            // QChar's simple mapping leaves alone the letters whose mapping is special (U+0130),
            // so every capital goes through QString too.
            if (objetivo == c && QChar::toLower(c) == c && !QChar::isUpper(c) && !QChar::isTitleCase(c))
                continue;
            // The character on its own, without neighbours: Qt applies the unconditional full
            // mappings (U+0130 gives two characters) and no context rules.
            const QByteArray forma = QString::fromUcs4(&objetivo, 1).toLower().toUtf8();
            const std::string_view vista(forma.constData(), static_cast<std::size_t>(forma.size()));
            if (vista != std::string_view(QString::fromUcs4(&c, 1).toUtf8().constData()))
                anadir(c, vista);
        }
    }

    // Characters of two bytes (Latin, Greek, Cyrillic, ...) are most of what gets folded: a
    // direct table, with up to 4 bytes of folded form each, `largo` 0 for "itself" and
    // `larga` for a form too long to fit.
    struct Corta {
        std::uint8_t largo = 0;
        char bytes[4] = {};
    };
    static constexpr std::uint8_t larga = 0xFF;
    const Corta& corta(char32_t c) const { return cortas[c]; }

    std::string_view forma(char32_t c) const
    {
        const std::size_t p = c >> 8;
        if (p >= pagina_de.size() || pagina_de[p] < 0)
            return {};
        const Entrada e = paginas[static_cast<std::size_t>(pagina_de[p])][c & 0xFF];
        return std::string_view(pool.data() + e.desplazamiento, e.largo);
    }

    template <class F>
    void para_cada(F f) const
    {
        for (const auto& [c, e] : todas)
            f(c, std::string_view(pool.data() + e.desplazamiento, e.largo));
    }

private:
    struct Entrada {
        std::uint32_t desplazamiento = 0;
        std::uint32_t largo = 0;
    };

    void anadir(char32_t c, std::string_view forma)
    {
        const std::size_t p = c >> 8;
        if (pagina_de[p] < 0) {
            pagina_de[p] = static_cast<int>(paginas.size());
            paginas.emplace_back();
        }
        if (c < cortas.size() && forma.size() > 4) {
            cortas[c].largo = larga;
        } else if (c < cortas.size()) {
            cortas[c].largo = static_cast<std::uint8_t>(forma.size());
            std::memcpy(cortas[c].bytes, forma.data(), forma.size());
        }
        const Entrada e{static_cast<std::uint32_t>(pool.size()), static_cast<std::uint32_t>(forma.size())};
        paginas[static_cast<std::size_t>(pagina_de[p])][c & 0xFF] = e;
        todas.emplace_back(c, e);
        pool.append(forma);
    }

    std::array<int, 0x1100> pagina_de{};
    std::vector<std::array<Entrada, 256>> paginas;
    std::vector<std::pair<char32_t, Entrada>> todas;
    std::string pool;
    std::array<Corta, 0x800> cortas{};
};

const TablaPlegado& tabla()
{
    static const TablaPlegado instancia;
    return instancia;
}

constexpr std::array<char, 128> minusculas_ascii = [] {
    std::array<char, 128> t{};
    for (int i = 0; i < 128; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<char>(i >= 'A' && i <= 'Z' ? i + 32 : i);
    return t;
}();

char32_t punto_de_codigo(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    switch (s.size()) {
    case 1:
        return p[0];
    case 2:
        return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3:
        return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
        return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
               (p[3] & 0x3F);
    }
}

} // namespace

std::string_view plegado_de(std::string_view caracter)
{
    const auto primero = static_cast<unsigned char>(caracter.front());
    if (primero < 0x80)
        return std::string_view(&minusculas_ascii[primero], 1);
    const std::string_view forma = tabla().forma(punto_de_codigo(caracter));
    return forma.empty() ? caracter : forma;
}

void plegar(std::string_view texto, std::string& destino)
{
    const TablaPlegado& t = tabla();
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x80) {
            destino.push_back(minusculas_ascii[c]);
            ++i;
            continue;
        }
        const char32_t punto =
            c < 0xE0 && i + 1 < texto.size() ? (char32_t(c & 0x1F) << 6) | (static_cast<unsigned char>(texto[i + 1]) & 0x3F) : 0;
        if (punto != 0 && t.corta(punto).largo != TablaPlegado::larga) {
            const auto& corta = t.corta(punto);
            if (corta.largo == 0)
                destino.append(texto.data() + i, 2);
            else
                destino.append(corta.bytes, corta.largo);
            i += 2;
            continue;
        }
        const std::size_t largo = largo_caracter(c);
        destino.append(plegado_de(texto.substr(i, largo)));
        i += largo;
    }
}

void para_cada_plegado(const std::function<void(char32_t, std::string_view)>& f)
{
    tabla().para_cada(f);
}
