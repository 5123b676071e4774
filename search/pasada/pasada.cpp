// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pasada/pasada.h"

#include "escritura/reemplazo.h"
#include "pasada/busqueda_en_todos.h"
#include "pasada/hilos.h"
#include "texto/codificacion.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <new>
#include <optional>

namespace {

// Tells the files that could not be read, in walk order: not opened, or a piece that failed.
void contar_ilegibles(const std::vector<Examen*>& examenes, std::vector<EntradaIlegible>& ilegibles)
{
    for (const Examen* e : examenes) {
        const Examen& examen = *e;
        std::optional<Ilegible> motivo = examen.ilegible;
        if (!motivo && algun_trozo_fallo(examen))
            motivo = Ilegible::error_al_leer;
        if (motivo)
            ilegibles.push_back({nombre_legible(examen.archivo.relativa), *motivo});
    }
}

// The entries of the files that hold the text and, when replacing, the files to rewrite. Each
// file is rewritten once, under the first name the walk gave it, and every name of it reports
// that one rewrite. Files are told apart by what they were when searched: a link's target,
// renamed over by the rewrite made through the link, is still known under that identity.
struct Reunidos {
    std::vector<Resultado> resultados;
    std::vector<const Examen*> a_reescribir;
    // For each entry, the index of its file's rewrite.
    std::vector<std::size_t> reescritura_de_entrada;
};

Reunidos reunir(const std::vector<Examen*>& examenes, bool reemplazar)
{
    Reunidos r;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> vistos;
    for (Examen* e : examenes) {
        Examen& examen = *e;
        std::optional<Lineas> lineas = unir_trozos(examen.trozos);
        if (!lineas || lineas->empty() || examen.ilegible)
            continue;
        r.resultados.push_back({nombre_legible(examen.archivo.relativa), std::move(*lineas)});
        if (!reemplazar)
            continue;
        const auto [visto, nuevo] =
            vistos.try_emplace({examen.identidad.dispositivo, examen.identidad.nodo}, r.a_reescribir.size());
        if (nuevo)
            r.a_reescribir.push_back(&examen);
        r.reescritura_de_entrada.push_back(visto->second);
    }
    return r;
}

// The new content of a file the search found the text in, made by the replacement: `avance` is
// told the bytes made; `cancelado`, when given, stops it once it turns true.
ContenidoNuevo reemplazado_con(const Patron& patron, const std::string& reemplazo,
                               std::function<void(std::uint64_t)> avance, const std::atomic<bool>* cancelado = nullptr)
{
    return [&patron, &reemplazo, avance = std::move(avance), cancelado](ManejoNativo origen,
                                                                        const SalidaDeContenido& salida) {
        if (cancelado == nullptr)
            return escribir_reemplazado(origen, patron, reemplazo, salida, pieza_de_reemplazo, avance);
        auto sigue = [cancelado] { return !cancelado->load(std::memory_order_relaxed); };
        SalidaDeContenido mientras_siga{[&](std::string_view bytes) { return sigue() && salida.escribir(bytes); },
                                        nullptr, [&] { return sigue() && salida.reiniciar(); }};
        if (salida.conservar)
            mientras_siga.conservar = [&](std::uint64_t desde, std::uint64_t largo) {
                return sigue() && salida.conservar(desde, largo);
            };
        return escribir_reemplazado(origen, patron, reemplazo, mientras_siga, pieza_de_reemplazo, avance);
    };
}

// Where a pass counts the bytes its rewrites made, if it shows its progress.
std::atomic<std::uint64_t>* bytes_reescritos(const EntornoPasada& entorno)
{
    return entorno.progreso != nullptr ? &entorno.progreso->bytes_reescritos : nullptr;
}

// The rewrites of large files started while the pass still searches. Once part of such a file
// holds the text, the file will be rewritten unless another part cannot be read; its new content,
// which takes the device about as long to write as the file takes to search, is made meanwhile,
// in a new file beside it. Nothing is put in place before every file was searched, and a file
// that would be overwritten in place (hard links) waits for its turn: a file that is not
// rewritten after all, or a pass that stops, drops what was made, and the old file was never
// touched. At most two are started in a pass, so that a process killed leaves at most two new
// files more than its batches do, without names where the system makes them so.
class Anticipos {
public:
    struct Anticipo;

    Anticipos(const Patron& patron, const std::string& reemplazo, const EntornoPasada& entorno)
        : patron(patron), reemplazo(reemplazo), entorno(entorno)
    {
    }
    Anticipos(const Anticipos&) = delete;
    Anticipos& operator=(const Anticipos&) = delete;
    // A rewrite still running is not wanted any more: its file's turn never came.
    ~Anticipos()
    {
        for (Anticipo& a : anticipos)
            cancelar(a);
    }

    // From a searching thread: the file of `examen` holds the text.
    void hallado(const Examen& examen)
    {
        if (examen.identidad.tamano < 2 * entorno.lectura.tamano_de_trozo)
            return;
        const std::lock_guard bloqueo(cerrojo);
        // The same file under another name is the same rewrite.
        if (anticipos.size() >= maximo ||
            std::any_of(anticipos.begin(), anticipos.end(),
                        [&](const Anticipo& a) { return a.identidad == examen.identidad; }))
            return;
        Anticipo& a = anticipos.emplace_back(examen);
        try {
            auto preparar = [this, &a, progreso = bytes_reescritos(entorno)] {
                try {
                    a.preparada = preparar_reescritura(ruta_del_sistema(a.ruta), a.identidad,
                                                       reemplazado_con(patron, reemplazo,
                                                                       [&a, progreso](std::uint64_t n) {
                                                                           a.contado += n;
                                                                           if (progreso != nullptr)
                                                                               progreso->fetch_add(n);
                                                                       },
                                                                       &a.cancelado),
                                                       *entorno.operaciones, true);
                } catch (...) {
                    a.excepcion = std::current_exception();
                }
            };
            a.hilo = entorno.operaciones->lanzar_hilo(preparar);
        } catch (...) {
            // Without a thread of its own, the file is rewritten with the others.
            anticipos.pop_back();
        }
    }

    // Once the search is over: the rewrite started for the file of `examen`; nothing when none
    // was started. A file reached under several names may have been started under another: a
    // rewrite follows links, so any name of the file rewrites that same file.
    Anticipo* tomar(const Examen& examen)
    {
        for (Anticipo& a : anticipos)
            if (!a.tomado && a.identidad == examen.identidad) {
                a.tomado = true;
                return &a;
            }
        return nullptr;
    }
    // Stops the rewrites not taken: their files are not rewritten after all.
    void cancelar_no_tomados()
    {
        for (Anticipo& a : anticipos)
            if (!a.tomado)
                cancelar(a);
    }

    struct Anticipo {
        explicit Anticipo(const Examen& examen) : ruta(examen.archivo.ruta), identidad(examen.identidad) {}
        // Waits for the rewrite made ahead, and hands it on; nothing when it was not made, as for a
        // file overwritten in place.
        std::optional<ReescrituraPreparada> esperar()
        {
            if (hilo.joinable())
                hilo.join();
            if (excepcion)
                std::rethrow_exception(excepcion);
            if (preparada->desenlace() == Desenlace::no_pedida)
                return std::nullopt;
            usado = true;
            return std::move(preparada);
        }

        const std::string ruta;
        const IdentidadArchivo identidad;
        std::atomic<bool> cancelado{false};
        // The bytes it counted in the pass's progress.
        std::atomic<std::uint64_t> contado{0};
        std::optional<ReescrituraPreparada> preparada;
        std::exception_ptr excepcion;
        bool tomado = false;
        bool usado = false;
        std::jthread hilo;
    };

private:
    // Waits for `a` to stop and, unless what it made was used, drops it and takes back what it
    // counted.
    void cancelar(Anticipo& a)
    {
        a.cancelado = true;
        if (a.hilo.joinable())
            a.hilo.join();
        a.preparada.reset();
        if (std::atomic<std::uint64_t>* progreso = bytes_reescritos(entorno); progreso != nullptr && !a.usado)
            progreso->fetch_sub(a.contado.exchange(0));
    }

    // Each holds a thread, a new file and two pieces of memory until its file's turn comes.
    static constexpr std::size_t maximo = 2;
    const Patron& patron;
    const std::string& reemplazo;
    const EntornoPasada& entorno;
    std::mutex cerrojo;
    std::deque<Anticipo> anticipos;
};

// Rewrites every file of `a_reescribir`, several at once, as they are independent of each other,
// and says what became of each. From here on the pass is not stopped: every rewrite runs to its
// end.
std::vector<Desenlace> reescribir_todos(const std::vector<const Examen*>& a_reescribir, const Patron& patron,
                                        const std::string& reemplazo, const EntornoPasada& entorno,
                                        Anticipos& anticipos)
{
    std::function<void(std::uint64_t)> avance;
    if (std::atomic<std::uint64_t>* progreso = bytes_reescritos(entorno); progreso != nullptr)
        avance = [progreso](std::uint64_t n) { progreso->fetch_add(n, std::memory_order_relaxed); };
    std::vector<Anticipos::Anticipo*> anticipados(a_reescribir.size());
    for (std::size_t i = 0; i < a_reescribir.size(); ++i)
        anticipados[i] = anticipos.tomar(*a_reescribir[i]);
    anticipos.cancelar_no_tomados();
    if (entorno.progreso != nullptr) {
        entorno.progreso->por_reescribir = a_reescribir.size();
        std::uint64_t bytes = 0;
        for (const Examen* e : a_reescribir)
            bytes += e->identidad.tamano;
        entorno.progreso->bytes_por_reescribir = bytes;
        entorno.progreso->reescribiendo = true;
    }
    RepartoDeReescritura reparto;
    reparto.hilos = hilos_de(entorno.hilos, true);
    reparto.terminado = [&](std::size_t) {
        if (entorno.progreso != nullptr)
            entorno.progreso->reescritos.fetch_add(1, std::memory_order_relaxed);
    };
    // A file that cannot be rewritten keeps its entry, which says why (a file refused for what it
    // holds, binary or in an encoding that cannot take the replacement, by its own reason); the
    // rewrite has left its old bytes in place.
    return reescribir_varios(
        a_reescribir.size(),
        [&](std::size_t i) {
            ArchivoPorReescribir a{ruta_del_sistema(a_reescribir[i]->archivo.ruta), a_reescribir[i]->identidad,
                                   reemplazado_con(patron, reemplazo, avance), nullptr};
            if (anticipados[i] != nullptr)
                a.preparada = [anticipado = anticipados[i]] { return anticipado->esperar(); };
            return a;
        },
        reparto, *entorno.operaciones);
}

// The records of a pass of `archivos` files go on as many threads as made them, each with a few
// thousand at least: on one thread, those of a tree of a hundred thousand files took 8 ms, an
// eighth of a pass on all the processors.
void soltar(std::vector<std::unique_ptr<ListadosDeUnHilo>>& registros, std::size_t archivos,
            const LanzarHilo& lanzar) noexcept
{
    if (registros.empty())
        return;
    const std::size_t hilos = std::clamp<std::size_t>(archivos / 4096, 1, registros.size());
    try {
        en_paralelo(lanzar, registros.size(), static_cast<unsigned>(hilos), [&](std::size_t i) { registros[i].reset(); });
    } catch (...) {
    }
    registros.clear();
}

} // namespace

InformeDePasada ejecutar_pasada(const Criterios& criterios, const EntornoPasada& entorno)
{
    // The search text is read like the files: a byte that is not UTF-8 is its Windows-1252 character.
    std::string buscado;
    decodificar_bytes(criterios.texto_buscar, buscado);
    if (buscado.empty())
        return {};
    const Patron patron(buscado, criterios.case_sensitive);

    // Every file is searched before any is rewritten, so each entry's lines describe the files
    // as they were before the pass, whatever links tie them together.
    std::atomic<std::uint64_t> bytes_leidos{0};
    Anticipos anticipos(patron, criterios.texto_reemplazo, entorno);
    ExamenesEnOrden en_orden =
        buscar_en_todos(criterios, patron, entorno, bytes_leidos,
                        criterios.reemplazar ? [&](const Examen& e) { anticipos.hallado(e); }
                                             : std::function<void(const Examen&)>());
    const std::vector<Examen*>& examenes = en_orden.para_el_informe;
    InformeDePasada informe;
    informe.carpetas_ilegibles = std::move(en_orden.carpetas_ilegibles);
    informe.restaurados = std::move(en_orden.restaurados);
    if (entorno.estadisticas != nullptr) {
        entorno.estadisticas->archivos_examinados += en_orden.archivos;
        entorno.estadisticas->bytes_leidos += bytes_leidos;
    }
    contar_ilegibles(examenes, informe.ilegibles);

    Reunidos reunidos = reunir(examenes, criterios.reemplazar);
    informe.resultados = std::move(reunidos.resultados);
    if (criterios.reemplazar) {
        const std::vector<Desenlace> desenlaces =
            reescribir_todos(reunidos.a_reescribir, patron, criterios.texto_reemplazo, entorno, anticipos);
        for (std::size_t k = 0; k < informe.resultados.size(); ++k)
            informe.resultados[k].desenlace = desenlaces[reunidos.reescritura_de_entrada[k]];
    }
    soltar(en_orden.registros, en_orden.archivos, entorno.operaciones->lanzar_hilo);
    return informe;
}

std::string elegir_modo(const Criterios& criterios)
{
    if (criterios.reemplazar)
        return "Reemplazo activo";
    if (criterios.case_sensitive)
        return "Sensible a Mayús/Minús";
    return "Insensible";
}
