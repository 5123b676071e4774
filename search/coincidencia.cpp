#include "coincidencia.h"

#include "lectura_utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <QChar>
#include <QString>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

    // Calls `f(c, forma)` for every character above ASCII whose folded form differs from it.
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

std::string codificar_utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (c >> 18)));
        s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

// Length of the character starting `texto`, which is valid UTF-8.
std::size_t largo_caracter(unsigned char primero)
{
    return primero < 0x80 ? 1 : primero < 0xE0 ? 2 : primero < 0xF0 ? 3 : 4;
}

bool es_letra_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// How common a byte is in the text people search (prose, markup, source code); higher is more
// common. Only the order matters: it picks which bytes of the needle filter candidates.
constexpr std::array<std::uint8_t, 256> frecuencia = [] {
    std::array<std::uint8_t, 256> f{};
    for (int c = 'A'; c <= 'Z'; ++c)
        f[static_cast<std::size_t>(c)] = 60;
    for (int c = '0'; c <= '9'; ++c)
        f[static_cast<std::size_t>(c)] = 70;
    const char* comunes_de_mas_a_menos = " etaoinsrhldcumfpgwybvkxjqz";
    for (int i = 0; comunes_de_mas_a_menos[i] != '\0'; ++i)
        f[static_cast<unsigned char>(comunes_de_mas_a_menos[i])] = static_cast<std::uint8_t>(250 - 5 * i);
    for (const char c : std::string_view("\n\t_(),;.=*/-\"'<>{}:#"))
        f[static_cast<unsigned char>(c)] = 160;
    return f;
}();

Sonda preparar_sonda(std::string_view aguja, bool sin_mayusculas)
{
    auto peso = [&](std::size_t k) {
        const auto c = static_cast<unsigned char>(aguja[k]);
        int p = frecuencia[c];
        // Without case, a small letter also matches its capital.
        if (sin_mayusculas && c >= 'a' && c <= 'z')
            p += frecuencia[c - 32] / 4;
        return p;
    };
    Sonda s;
    if (aguja.empty())
        return s;
    std::size_t a = 0;
    for (std::size_t k = 1; k < aguja.size(); ++k)
        if (peso(k) < peso(a))
            a = k;
    std::size_t b = a == aguja.size() - 1 ? 0 : aguja.size() - 1;
    for (std::size_t k = 0; k < aguja.size(); ++k)
        if (k != a && peso(k) < peso(b))
            b = k;
    s.pos_a = std::min(a, b);
    s.pos_b = std::max(a, b);
    s.byte_a = static_cast<unsigned char>(aguja[s.pos_a]);
    s.byte_b = static_cast<unsigned char>(aguja[s.pos_b]);
    s.mascara_a = sin_mayusculas && es_letra_ascii(aguja[s.pos_a]) ? 0x20 : 0;
    s.mascara_b = sin_mayusculas && es_letra_ascii(aguja[s.pos_b]) ? 0x20 : 0;
    return s;
}

bool verificar(const unsigned char* t, std::string_view aguja, bool sin_mayusculas)
{
    if (!sin_mayusculas)
        return std::memcmp(t, aguja.data(), aguja.size()) == 0;
    for (std::size_t k = 0; k < aguja.size(); ++k) {
        const unsigned char c = t[k];
        const char plegado = c < 0x80 ? minusculas_ascii[c] : static_cast<char>(c);
        if (plegado != aguja[k])
            return false;
    }
    return true;
}

// Tries the starts of [i, n - m] that the 16-byte (or 32-byte) loops left over.
std::size_t buscar_resto(const unsigned char* t, std::size_t i, std::size_t n, std::string_view aguja,
                         bool sin_mayusculas, const Sonda& s)
{
    for (; i + aguja.size() <= n; ++i)
        if ((t[i + s.pos_a] | s.mascara_a) == s.byte_a && (t[i + s.pos_b] | s.mascara_b) == s.byte_b &&
            verificar(t + i, aguja, sin_mayusculas))
            return i;
    return std::string_view::npos;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t buscar_avx2(const unsigned char* t, std::size_t i, std::size_t n,
                                                         std::string_view aguja, bool sin_mayusculas, const Sonda& s)
{
    const std::size_t m = aguja.size();
    const __m256i v_a = _mm256_set1_epi8(static_cast<char>(s.byte_a));
    const __m256i v_b = _mm256_set1_epi8(static_cast<char>(s.byte_b));
    const __m256i m_a = _mm256_set1_epi8(static_cast<char>(s.mascara_a));
    const __m256i m_b = _mm256_set1_epi8(static_cast<char>(s.mascara_b));
    for (; i + m - 1 + 32 <= n; i += 32) {
        const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + s.pos_a)), m_a);
        const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i + s.pos_b)), m_b);
        auto mascara = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, v_a), _mm256_cmpeq_epi8(b, v_b))));
        while (mascara != 0) {
            const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(mascara));
            if (verificar(t + j, aguja, sin_mayusculas))
                return j;
            mascara &= mascara - 1;
        }
    }
    return buscar_resto(t, i, n, aguja, sin_mayusculas, s);
}

const bool con_avx2 = __builtin_cpu_supports("avx2");
#endif

// First position at or after `desde` where `aguja` occurs in `texto`; with `sin_mayusculas`,
// ASCII letters of `texto` compare without case against an already lower-case `aguja`.
// Candidates are found 16 or 32 bytes at a time by two rare bytes of the needle, then verified.
std::size_t buscar_bytes(std::string_view texto, std::size_t desde, std::string_view aguja, bool sin_mayusculas,
                         const Sonda& s)
{
    const std::size_t m = aguja.size();
    const std::size_t n = texto.size();
    if (m == 0)
        return desde <= n ? desde : std::string_view::npos;
    if (n < m || desde > n - m)
        return std::string_view::npos;
    const auto* t = reinterpret_cast<const unsigned char*>(texto.data());
    std::size_t i = desde;
#if defined(__x86_64__)
    if (con_avx2)
        return buscar_avx2(t, i, n, aguja, sin_mayusculas, s);
#endif
#if defined(__SSE2__)
    const __m128i v_a = _mm_set1_epi8(static_cast<char>(s.byte_a));
    const __m128i v_b = _mm_set1_epi8(static_cast<char>(s.byte_b));
    const __m128i m_a = _mm_set1_epi8(static_cast<char>(s.mascara_a));
    const __m128i m_b = _mm_set1_epi8(static_cast<char>(s.mascara_b));
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + s.pos_a)), m_a);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + s.pos_b)), m_b);
        auto mascara =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v_a), _mm_cmpeq_epi8(b, v_b))));
        while (mascara != 0) {
            const std::size_t j = i + static_cast<std::size_t>(__builtin_ctz(mascara));
            if (verificar(t + j, aguja, sin_mayusculas))
                return j;
            mascara &= mascara - 1;
        }
    }
#endif
    return buscar_resto(t, i, n, aguja, sin_mayusculas, s);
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

Patron::Patron(std::string_view texto_buscar, bool case_sensitive) : sensible(case_sensitive)
{
    if (sensible)
        buscado.assign(texto_buscar);
    else
        plegar(texto_buscar, buscado);
    sonda = preparar_sonda(buscado, !sensible);
    sin_fin_de_linea = buscado.find_first_of("\r\n") == std::string::npos;
    buscado_ascii = es_ascii(buscado);
    con_crudo = sensible || buscado_ascii;
    if (!sensible)
        preparar_disparadores();
}

void Patron::preparar_disparadores()
{
    // Characters above ASCII that fold into something the search text holds: a line with one of
    // them cannot be judged by its raw bytes and is folded whole.
    auto anadir = [&](std::vector<std::string>& conjunto, char32_t c) {
        std::string s = codificar_utf8(c);
        if (std::find(conjunto.begin(), conjunto.end(), s) == conjunto.end())
            conjunto.push_back(std::move(s));
    };
    if (buscado_ascii) {
        tabla().para_cada([&](char32_t c, std::string_view forma) {
            for (const char b : forma)
                if (static_cast<unsigned char>(b) < 0x80 && buscado.find(b) != std::string::npos) {
                    anadir(disparadores, c);
                    return;
                }
        });
    } else {
        // A match covers each character of the folded text, so a line that holds one must hold a
        // character whose folded form contains it. Of the characters above ASCII, the one with
        // the fewest such sources gives the fewest lines to fold.
        // Best: the first character, when it occurs once in the text and every character that
        // folds into it folds into exactly it. A match then starts right at a trigger, and is
        // checked there without folding the line.
        const std::size_t largo_primero = largo_caracter(static_cast<unsigned char>(buscado[0]));
        const std::string_view primero = std::string_view(buscado).substr(0, largo_primero);
        if (largo_primero > 1 && buscado.find(primero, 1) == std::string::npos) {
            std::vector<std::string> fuentes;
            bool exactas = plegado_de(primero) == primero;
            if (exactas)
                fuentes.emplace_back(primero);
            tabla().para_cada([&](char32_t c, std::string_view forma) {
                if (forma.find(primero) != std::string_view::npos) {
                    exactas = exactas && forma == primero;
                    anadir(fuentes, c);
                }
            });
            if (exactas) {
                disparadores = std::move(fuentes);
                disparador_al_inicio = true;
            }
        }
        std::size_t i = 0;
        while (!disparador_al_inicio && i < buscado.size()) {
            const std::size_t largo = largo_caracter(static_cast<unsigned char>(buscado[i]));
            const std::string_view f = std::string_view(buscado).substr(i, largo);
            i += largo;
            if (largo == 1)
                continue;
            std::vector<std::string> fuentes;
            if (plegado_de(f).find(f) != std::string_view::npos)
                fuentes.emplace_back(f);
            tabla().para_cada([&](char32_t c, std::string_view forma) {
                if (forma.find(f) != std::string_view::npos)
                    anadir(fuentes, c);
            });
            if (disparadores.empty() || fuentes.size() < disparadores.size())
                disparadores = std::move(fuentes);
        }
    }
    for (const std::string& d : disparadores)
        sondas_disparadores.push_back(preparar_sonda(d, false));
}

bool Patron::linea_coincide(std::string_view linea) const
{
    if (sensible)
        return linea.find(buscado) != std::string_view::npos;
    if (es_ascii(linea))
        return buscar_bytes(linea, 0, buscado, true, sonda) != std::string_view::npos;
    thread_local std::string plegada;
    plegada.clear();
    plegar(linea, plegada);
    return plegada.find(buscado) != std::string::npos;
}

std::optional<std::size_t> Patron::coincide_al_inicio(std::string_view texto) const
{
    if (sensible) {
        if (texto.substr(0, buscado.size()) == buscado)
            return buscado.size();
        return std::nullopt;
    }
    std::size_t i = 0;
    std::size_t comparados = 0;
    while (comparados < buscado.size()) {
        if (i >= texto.size())
            return std::nullopt;
        const std::size_t largo = largo_caracter(static_cast<unsigned char>(texto[i]));
        const std::string_view forma = plegado_de(texto.substr(i, largo));
        if (std::string_view(buscado).substr(comparados, forma.size()) != forma)
            return std::nullopt;
        comparados += forma.size();
        i += largo;
    }
    return i;
}

bool Patron::plegado_empieza_con_buscado(std::string_view texto) const
{
    std::size_t i = 0;
    std::size_t comparados = 0;
    while (comparados < buscado.size()) {
        if (i >= texto.size())
            return false;
        const std::size_t largo = largo_caracter(static_cast<unsigned char>(texto[i]));
        const std::string_view forma = plegado_de(texto.substr(i, largo));
        // The last character's folded form may reach past the text, as in a line's folded form.
        const std::size_t n = std::min(forma.size(), buscado.size() - comparados);
        if (std::string_view(buscado).substr(comparados, n) != forma.substr(0, n))
            return false;
        comparados += n;
        i += largo;
    }
    return true;
}

std::optional<std::pair<std::size_t, std::size_t>> Patron::siguiente_ocurrencia(std::string_view texto,
                                                                                std::size_t desde) const
{
    if (sensible) {
        const std::size_t p = texto.find(buscado, desde);
        if (p == std::string_view::npos)
            return std::nullopt;
        return std::pair{p, p + buscado.size()};
    }
    const auto primero = static_cast<unsigned char>(buscado.front());
    std::size_t i = desde;
    while (i < texto.size()) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // An ASCII character folds to one ASCII byte: most starts are ruled out by that byte alone.
        if (c < 0x80 && static_cast<unsigned char>(minusculas_ascii[c]) != primero) {
            ++i;
            continue;
        }
        if (const auto largo = coincide_al_inicio(texto.substr(i)))
            return std::pair{i, i + *largo};
        i += largo_caracter(c);
    }
    return std::nullopt;
}

std::size_t Patron::buscar_crudo(std::string_view texto, std::size_t desde) const
{
    return buscar_bytes(texto, desde, buscado, !sensible, sonda);
}

void Patron::buscar_en_bloque(std::string_view bloque, bool final, std::uint64_t& numero,
                              std::vector<std::uint64_t>& lineas, std::string& auxiliar) const
{
    // The raw bytes can stand for the decoded lines only when they decode to themselves and the
    // text cannot cross a line end; otherwise every line is decoded on its own.
    if (!sin_fin_de_linea || (!con_crudo && disparadores.empty()) || !es_utf8_valido(bloque)) {
        buscar_linea_por_linea(bloque, numero, lineas, auxiliar);
        return;
    }

    // Candidates, each the start of a line worth a look: a raw match of the text (a sure match),
    // or a character that could fold into it (the line is then folded whole to decide).
    constexpr std::size_t ninguna = std::string_view::npos;
    std::size_t proximo_crudo = con_crudo ? buscar_crudo(bloque, 0) : ninguna;
    thread_local std::vector<std::size_t> proximo_disparador;
    proximo_disparador.resize(disparadores.size());
    for (std::size_t d = 0; d < disparadores.size(); ++d)
        proximo_disparador[d] = buscar_bytes(bloque, 0, disparadores[d], false, sondas_disparadores[d]);

    std::size_t contado = 0;
    for (;;) {
        std::size_t candidato = proximo_crudo;
        bool seguro = candidato != ninguna;
        for (const std::size_t p : proximo_disparador)
            if (p < candidato) {
                candidato = p;
                seguro = false;
            }
        if (candidato == ninguna)
            break;

        if (!seguro && disparador_al_inicio) {
            const std::size_t fin_linea = candidato + buscar_fin_de_linea(bloque.substr(candidato));
            if (!plegado_empieza_con_buscado(bloque.substr(candidato, fin_linea - candidato))) {
                // Not here; another trigger further on the same line may still start a match.
                for (std::size_t d = 0; d < disparadores.size(); ++d)
                    if (proximo_disparador[d] <= candidato)
                        proximo_disparador[d] =
                            buscar_bytes(bloque, candidato + 1, disparadores[d], false, sondas_disparadores[d]);
                continue;
            }
        }

        std::size_t inicio = candidato;
        while (inicio > contado && bloque[inicio - 1] != '\n' && bloque[inicio - 1] != '\r')
            --inicio;
        numero += contar_fines_de_linea(bloque.substr(contado, inicio - contado));
        const std::size_t fin = inicio + buscar_fin_de_linea(bloque.substr(inicio));
        if (seguro || disparador_al_inicio || linea_coincide(bloque.substr(inicio, fin - inicio)))
            lineas.push_back(numero);
        if (fin == bloque.size()) {
            contado = fin;
            break;
        }
        contado = fin + (bloque[fin] == '\r' && fin + 1 < bloque.size() && bloque[fin + 1] == '\n' ? 2 : 1);
        ++numero;

        if (proximo_crudo < contado)
            proximo_crudo = buscar_crudo(bloque, contado);
        for (std::size_t d = 0; d < disparadores.size(); ++d)
            if (proximo_disparador[d] < contado)
                proximo_disparador[d] = buscar_bytes(bloque, contado, disparadores[d], false, sondas_disparadores[d]);
    }
    // Lines are counted only up to each match; past the last one only a later block needs them.
    if (!final)
        numero += contar_fines_de_linea(bloque.substr(contado));
}

void Patron::buscar_linea_por_linea(std::string_view bloque, std::uint64_t& numero,
                                    std::vector<std::uint64_t>& lineas, std::string& auxiliar) const
{
    // Decoded before it is split: a dropped byte between CR and LF leaves one CR LF line end.
    if (!es_utf8_valido(bloque)) {
        auxiliar.clear();
        decodificar_utf8(bloque, auxiliar);
        bloque = auxiliar;
    }
    thread_local std::string con_su_fin;
    std::size_t i = 0;
    while (i < bloque.size()) {
        const std::size_t largo = buscar_fin_de_linea(bloque.substr(i));
        std::string_view linea = bloque.substr(i, largo);
        const bool con_fin = i + largo < bloque.size();
        if (con_fin && !sin_fin_de_linea) {
            con_su_fin.assign(linea);
            con_su_fin.push_back('\n');
            linea = con_su_fin;
        }
        // A line of ASCII alone cannot hold a text whose folded form has bytes above ASCII.
        const bool imposible = !sensible && !buscado_ascii && es_ascii(linea);
        if (!imposible && linea_coincide(linea))
            lineas.push_back(numero);
        i += largo;
        if (con_fin) {
            i += bloque[i] == '\r' && i + 1 < bloque.size() && bloque[i + 1] == '\n' ? 2 : 1;
            ++numero;
        }
    }
}

void Patron::seguir_linea_larga(LineaLarga& larga, std::string_view trozo, bool termina, bool con_fin) const
{
    larga.activa = true;
    if (larga.coincide)
        return;
    std::string crudo = std::move(larga.pendiente);
    crudo.append(trozo);
    // A sequence cut by the end of the piece waits for the rest of it.
    std::size_t corte = crudo.size();
    if (!termina) {
        for (std::size_t atras = 1; atras <= 3 && atras <= crudo.size(); ++atras) {
            const auto c = static_cast<unsigned char>(crudo[crudo.size() - atras]);
            if (c >= 0xC0) {
                if (largo_caracter(c) > atras)
                    corte = crudo.size() - atras;
                break;
            }
            if (c < 0x80)
                break;
        }
    }
    larga.pendiente = crudo.substr(corte);
    crudo.resize(corte);
    std::string decodificado;
    decodificar_utf8(crudo, decodificado);
    if (con_fin)
        decodificado.push_back('\n');
    std::string texto = std::move(larga.cola);
    if (sensible)
        texto.append(decodificado);
    else
        plegar(decodificado, texto);
    if (texto.find(buscado) != std::string::npos) {
        larga.coincide = true;
        return;
    }
    // What a match could still need from this piece: all but one byte of the text.
    larga.cola = texto.substr(texto.size() - std::min(texto.size(), buscado.size() - 1));
}

BusquedaEnTrozo Patron::buscar_en_trozo(int descriptor, const Trozo& trozo, std::vector<char>& memoria) const
{
    LectorBloques lector(memoria, trozo.tamano, trozo.desde);
    BusquedaEnTrozo busqueda;
    std::string auxiliar;
    std::uint64_t numero = 1;
    LineaLarga larga;
    auto cerrar_linea_larga = [&] {
        if (larga.coincide)
            busqueda.lineas.push_back(numero);
        larga = LineaLarga();
    };
    while (const auto leido = lector.siguiente(descriptor)) {
        std::string_view bloque = *leido;
        if (lector.parcial()) {
            seguir_linea_larga(larga, bloque, false, false);
            continue;
        }
        if (larga.activa) {
            // The block starts with the end of the long line.
            const std::size_t fin = buscar_fin_de_linea(bloque);
            const bool con_fin = fin < bloque.size();
            seguir_linea_larga(larga, bloque.substr(0, fin), true, con_fin);
            cerrar_linea_larga();
            if (!con_fin)
                continue;
            ++numero;
            bloque.remove_prefix(fin + (bloque[fin] == '\r' && fin + 1 < bloque.size() && bloque[fin + 1] == '\n' ? 2 : 1));
        }
        buscar_en_bloque(bloque, trozo.ultimo && lector.final(), numero, busqueda.lineas, auxiliar);
    }
    if (larga.activa) {
        seguir_linea_larga(larga, {}, true, false);
        cerrar_linea_larga();
    }
    busqueda.fines_de_linea = numero - 1;
    busqueda.bytes_leidos = lector.bytes_leidos();
    busqueda.fallo = lector.error();
    return busqueda;
}
