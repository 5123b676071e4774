// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pasada/busqueda_en_todos.h"

#include "escritura/diario.h"
#include "escritura/nombre_temporal.h"
#include "pasada/hilos.h"
#include "recorrido.h"
#include "texto/codificacion.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

#if defined(_WIN32)
constexpr char separador = '\\';
#else
constexpr char separador = '/';
#endif

// What the searching threads share: the pattern, the queue, and the counts.
class BusquedaEnTodos {
public:
    BusquedaEnTodos(const Patron& patron, const EntornoPasada& entorno, std::atomic<std::uint64_t>& bytes_leidos,
                    const std::function<void(const Examen&)>& al_hallar)
        : patron(patron), entorno(entorno), progreso(entorno.progreso), bytes_leidos(bytes_leidos), al_hallar(al_hallar),
          hilos(hilos_de(entorno.hilos, false)), cola(progreso != nullptr ? &progreso->detener : nullptr)
    {
    }

    ExamenesEnOrden ejecutar(const Criterios& criterios);

private:
    void trabajar(const Criterios& criterios);
    // Waits for every thread to end, starting more while those running wait for the system.
    void vigilar(std::vector<std::jthread>& en_marcha, const std::function<void()>& hilo);
    // Lists the directory of `trabajo`: the next one to list, its first subdirectory, if any.
    std::optional<ColaDeExamenes::Trabajo> listar(ColaDeExamenes::Trabajo& trabajo, const Criterios& criterios,
                                                 ColaDeExamenes::Listados& listados);
    // What one searching thread keeps from file to file.
    struct DeUnHilo {
        std::vector<char> memoria;
        std::unique_ptr<LectorPorLotes> lector;
        std::vector<LectorPorLotes::Pedido> pedidos;
        std::vector<LectorPorLotes::Lectura> lecturas;
    };
    void examinar_lote(std::vector<Examen*>& archivos, DeUnHilo& propio);
    void examinar(Examen& examen, LectorPorLotes::Lectura* lectura, std::vector<char>& memoria, bool repartir);
    bool abrir_y_empezar(Examen& examen, std::vector<char>& memoria, bool repartir);
    bool empezar(Examen& examen, std::vector<char>& memoria, Descriptor propio, const std::optional<EstadoArchivo>& estado,
                 bool repartir);
    void buscar_tarea(const Tarea& t, std::vector<char>& memoria);
    // A file's search ended, or one of its pieces holds the text.
    void examinado(Examen& examen);
    void hallado(Examen& examen);
    void contar(std::atomic<std::uint64_t> ProgresoPasada::*cuenta, std::uint64_t cuanto = 1);
    std::atomic<std::uint64_t>* avance() const { return progreso != nullptr ? &progreso->bytes_leidos : nullptr; }

    // A file this large is cut into pieces that several threads search at once.
    bool partir(std::uint64_t tamano) const { return hilos >= 2 && tamano >= 2 * entorno.lectura.tamano_de_trozo; }
    // Its pieces: of the size asked for, or smaller, down to a quarter of it, so that each thread
    // has eight: the last round of pieces leaves all threads but a few idle, and with 15 threads
    // a 1 GiB file in pieces of 32 MiB took a sixth longer than in pieces of 8.
    std::uint64_t trozo_para(std::uint64_t tamano) const
    {
        const std::uint64_t pedido = entorno.lectura.tamano_de_trozo;
        return std::clamp<std::uint64_t>(tamano / (8 * std::uint64_t{hilos}), std::max<std::uint64_t>(pedido / 4, 1), pedido);
    }
    // Small files come whole from a batch; anything else, and every file where no batches can be
    // read, the ordinary way. The whole file is one block of the reader in both.
    bool entero(const LectorPorLotes::Lectura& l) const
    {
        const std::uint64_t tamano = l.estado.identidad.tamano;
        return l.completa && tamano < entorno.lectura.bloque_inicial && !partir(tamano);
    }

    const Patron& patron;
    const EntornoPasada& entorno;
    ProgresoPasada* const progreso;
    std::atomic<std::uint64_t>& bytes_leidos;
    const std::function<void(const Examen&)>& al_hallar;
    const unsigned hilos;
    ColaDeExamenes cola;
    // Threads still running. A thread may end before its start is counted: the count goes below
    // zero for a moment, and only the thread that starts them reads it.
    std::atomic<int> vivos{0};
    std::mutex cerrojo_fin;
    std::condition_variable fin;
};

// The encoding the mark of an open file tells, for the pieces that do not start the file.
Codificacion codificacion_de(ManejoNativo archivo)
{
    char marca[2];
    const std::int64_t n = leer_en(archivo, marca, 2, 0);
    return codificacion_por_marca(std::string_view(marca, n > 0 ? static_cast<std::size_t>(n) : 0));
}

void BusquedaEnTodos::contar(std::atomic<std::uint64_t> ProgresoPasada::*cuenta, std::uint64_t cuanto)
{
    if (progreso != nullptr)
        (progreso->*cuenta).fetch_add(cuanto, std::memory_order_relaxed);
}

// A file found to hold the text was counted as examined then: the progress never says more files
// hold it than were examined. A file that is not for the report lets go of its names and pieces
// here, on the thread that searched it: freed at the end, those of a tree of a hundred thousand
// files took a quarter of a pass on all the processors, on one thread.
void BusquedaEnTodos::examinado(Examen& examen)
{
    const bool con_texto = examen.con_texto.load(std::memory_order_relaxed);
    if (!con_texto)
        contar(&ProgresoPasada::examinados);
    examen.para_el_informe = con_texto || examen.ilegible || algun_trozo_fallo(examen);
    if (examen.para_el_informe) {
        examen.nodo->para_el_informe.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    examen.archivo.ruta = std::string();
    examen.archivo.relativa = std::string();
    examen.trozos = std::vector<BusquedaEnTrozo>();
}

void BusquedaEnTodos::hallado(Examen& examen)
{
    if (!examen.con_texto.exchange(true, std::memory_order_relaxed)) {
        contar(&ProgresoPasada::examinados);
        contar(&ProgresoPasada::con_texto);
        if (al_hallar)
            al_hallar(examen);
    }
}

void BusquedaEnTodos::buscar_tarea(const Tarea& t, std::vector<char>& memoria)
{
    BusquedaEnTrozo b;
    // Anything but running out of memory concerns this piece alone: its file is then told as one
    // that could not be read.
    try {
        b = buscar_en_trozo(patron, t.archivo->get(), t.trozo, memoria, entorno.lectura, avance());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        b.fallo = true;
    }
    bytes_leidos += b.bytes_leidos;
    if (!b.lineas.empty())
        hallado(*t.examen);
    t.examen->trozos[t.indice] = std::move(b);
    if (t.examen->pendientes.fetch_sub(1, std::memory_order_acq_rel) == 1)
        examinado(*t.examen);
}

// `propio`: the file open, and what it is. With `repartir`, every piece, the first one too, goes
// to whichever thread is free: a file taken in a batch must not wait behind the others of its
// batch, on a thread that has them all. True when the file went to pieces, whose last to end
// counts it.
bool BusquedaEnTodos::empezar(Examen& examen, std::vector<char>& memoria, Descriptor propio,
                              const std::optional<EstadoArchivo>& estado, bool repartir)
{
    if (!estado || !estado->regular)
        return false;
    examen.identidad = estado->identidad;
    const std::uint64_t tamano = estado->identidad.tamano;
    contar(&ProgresoPasada::bytes_por_leer, tamano);
    if (!partir(tamano) && !repartir) {
        examen.trozos.push_back(
            buscar_en_trozo(patron, propio.get(), {0, tamano, true}, memoria, entorno.lectura, avance()));
        bytes_leidos += examen.trozos.back().bytes_leidos;
        if (!examen.trozos.back().lineas.empty())
            hallado(examen);
        return false;
    }
    const auto archivo = std::make_shared<const Descriptor>(std::move(propio));
    // Each piece is read in the encoding the file's mark tells.
    const std::vector<Trozo> trozos =
        partir(tamano) ? trocear(archivo->get(), tamano, trozo_para(tamano), codificacion_de(archivo->get()))
                       : std::vector<Trozo>{{0, tamano, true}};
    examen.trozos.resize(trozos.size());
    examen.pendientes = trozos.size();
    const std::size_t propios = repartir ? 0 : 1;
    std::vector<Tarea> para_otros;
    for (std::size_t k = trozos.size(); k-- > propios;)
        para_otros.push_back({&examen, k, trozos[k], archivo});
    if (!para_otros.empty())
        cola.anadir_trozos(std::move(para_otros));
    if (!repartir)
        buscar_tarea({&examen, 0, trozos[0], archivo}, memoria);
    return true;
}

bool BusquedaEnTodos::abrir_y_empezar(Examen& examen, std::vector<char>& memoria, bool repartir)
{
    Descriptor propio = abrir_para_leer(examen.archivo.ruta);
    if (!propio) {
        examen.ilegible = motivo_de_apertura_fallida(examen.archivo.ruta);
        return false;
    }
    const std::optional<EstadoArchivo> estado = estado_de(propio.get());
    return empezar(examen, memoria, std::move(propio), estado, repartir);
}

void BusquedaEnTodos::examinar(Examen& examen, LectorPorLotes::Lectura* l, std::vector<char>& memoria, bool repartir)
{
    // Anything but running out of memory concerns this file alone, which is then told as one
    // that could not be read.
    bool en_trozos = false;
    try {
        if (examen.archivo.ilegible) {
            examen.ilegible = examen.archivo.ilegible;
        } else if (l != nullptr && entero(*l)) {
            examen.identidad = l->estado.identidad;
            BusquedaEnTrozo b = buscar_en_contenido(patron, l->contenido);
            bytes_leidos += l->contenido.size();
            contar(&ProgresoPasada::bytes_por_leer, l->contenido.size());
            contar(&ProgresoPasada::bytes_leidos, l->contenido.size());
            // Most files hold nothing: they keep no piece.
            const bool con_texto = !b.lineas.empty();
            if (con_texto || b.fallo)
                examen.trozos.push_back(std::move(b));
            if (con_texto)
                hallado(examen);
        } else if (l != nullptr && l->abierto) {
            en_trozos = empezar(examen, memoria, std::move(l->abierto), l->estado, repartir);
        } else {
            en_trozos = abrir_y_empezar(examen, memoria, repartir);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        examen.ilegible = Ilegible::error_al_leer;
    }
    if (!en_trozos)
        examinado(examen);
}

void BusquedaEnTodos::examinar_lote(std::vector<Examen*>& archivos, DeUnHilo& propio)
{
    if (entorno.operaciones->antes_de_abrir)
        for (const Examen* e : archivos)
            entorno.operaciones->antes_de_abrir(e->archivo.ruta);
    propio.lecturas.clear();
    if (propio.lector) {
        propio.pedidos.clear();
        for (const Examen* e : archivos)
            propio.pedidos.push_back({&e->archivo.ruta, e->archivo.lectura_corta_es_el_final});
        propio.lector->leer(propio.pedidos, propio.lecturas);
    }
    const bool repartir = hilos >= 2 && archivos.size() > 1;
    for (std::size_t k = 0; k < archivos.size(); ++k)
        examinar(*archivos[k], k < propio.lecturas.size() ? &propio.lecturas[k] : nullptr, propio.memoria, repartir);
    cola.abiertos(archivos.size());
}

std::optional<ColaDeExamenes::Trabajo> BusquedaEnTodos::listar(ColaDeExamenes::Trabajo& trabajo,
                                                               const Criterios& criterios,
                                                               ColaDeExamenes::Listados& listados)
{
    NodoDelRecorrido* nodo = trabajo.nodo;
    SeguimientoDelRecorrido seguimiento;
    // Heeded at every folder, those without a file to search included.
    seguimiento.detener = progreso != nullptr ? &progreso->detener : nullptr;
    seguimiento.carpeta_ilegible = [nodo](std::string relativa, Ilegible motivo) {
        nodo->carpetas_ilegibles.push_back({nombre_legible(relativa), motivo});
    };
    seguimiento.propio = [nodo](const std::string& ruta, const std::string& relativa) {
        const std::size_t carpeta = relativa.rfind(separador) + 1;
        const std::string_view nombre = std::string_view(relativa).substr(carpeta);
        if (es_nombre_temporal(nombre)) {
            if (quitar_temporal_abandonado(ruta_del_sistema(ruta)))
                nodo->restaurados.push_back({{}, nombre_legible(relativa), Restauracion::temporal_quitado});
            return true;
        }
        const Restauracion r = restaurar_desde_diario(ruta_del_sistema(ruta));
        if (r == Restauracion::hecha || r == Restauracion::fallida || r == Restauracion::archivo_cambiado) {
            const std::string archivo = relativa.substr(0, carpeta) + std::string(*archivo_del_diario(nombre));
            nodo->restaurados.push_back({nombre_legible(archivo), nombre_legible(relativa), r});
        }
        return r != Restauracion::no_es_diario;
    };
    std::vector<ArchivoEncontrado> archivos;
    std::vector<Carpeta> hijas = listar_carpeta(
        std::move(trabajo.carpeta), criterios,
        [&](std::vector<ArchivoEncontrado>&& de_una) {
            if (archivos.empty())
                archivos = std::move(de_una);
            else
                std::move(de_una.begin(), de_una.end(), std::back_inserter(archivos));
        },
        seguimiento, *entorno.operaciones);
    return cola.listada(listados, nodo, std::move(archivos), std::move(hijas));
}

void BusquedaEnTodos::trabajar(const Criterios& criterios)
{
    DeUnHilo propio;
    try {
        ColaDeExamenes::Listados& listados = cola.listados_de_un_hilo();
        if (entorno.por_lotes)
            propio.lector = crear_lector_por_lotes(!criterios.reemplazar, *entorno.operaciones);
        while (std::optional<ColaDeExamenes::Trabajo> trabajo =
                   cola.tomar(propio.lector ? propio.lector->capacidad() : 1)) {
            if (trabajo->nodo != nullptr)
                // Down the tree while there is a way down: the queue is asked once per directory.
                for (std::optional<ColaDeExamenes::Trabajo> carpeta = std::move(trabajo); carpeta;)
                    carpeta = listar(*carpeta, criterios, listados);
            else if (trabajo->archivos.empty())
                buscar_tarea(trabajo->trozo, propio.memoria);
            else
                examinar_lote(trabajo->archivos, propio);
        }
    } catch (...) {
        // Out of memory and the like concern the whole pass, not one file: hand it on.
        cola.fallar(std::current_exception());
    }
}

// Threads that wait for the system leave their processors idle while files wait for them: a
// share that answers every call late, a disk that seeks. While no thread waits for work, together
// they use less than half the processors they were started for, and each takes more than 2 ms per
// directory, file or piece, their number doubles, up to `mas_hilos`, for as long as doubling
// takes a fifth more work per second. Threads slowed by each other in the system take
// microseconds per file, and a disk read from cold answers as fast as it can whatever the number
// of threads: more of them would only slow them more and hold more memory. A pass told how many
// threads to use keeps to them.
void BusquedaEnTodos::vigilar(std::vector<std::jthread>& en_marcha, const std::function<void()>& hilo)
{
    constexpr std::size_t mas_hilos = 64;
    using namespace std::chrono;
    std::unique_lock bloqueo(cerrojo_fin);
    const auto acabados = [this] { return vivos.load() <= 0; };
    if (entorno.hilos != 0) {
        fin.wait(bloqueo, acabados);
        return;
    }
    const nanoseconds intervalo = std::max<nanoseconds>(milliseconds(10), 4 * paso_del_tiempo_de_procesador);
    steady_clock::time_point reloj = steady_clock::now();
    nanoseconds procesador = tiempo_de_procesador();
    std::uint64_t tomados = 0;
    // Work taken per second before the last doubling; none before the first.
    double ritmo_antes = 0;
    bool crecer = true;
    while (!fin.wait_for(bloqueo, intervalo, acabados)) {
        const steady_clock::time_point reloj_ahora = steady_clock::now();
        const nanoseconds procesador_ahora = tiempo_de_procesador();
        const auto [esperando, tomados_ahora] = cola.esperando_y_tomados();
        const double segundos = duration<double>(reloj_ahora - reloj).count();
        const double usados = duration<double>(procesador_ahora - procesador).count() / segundos;
        const double ritmo = static_cast<double>(tomados_ahora - tomados) / segundos;
        reloj = reloj_ahora;
        procesador = procesador_ahora;
        tomados = tomados_ahora;
        if (ritmo_antes > 0 && ritmo < 1.2 * ritmo_antes)
            crecer = false;
        ritmo_antes = 0;
        if (!crecer || en_marcha.size() >= mas_hilos || esperando > 0 || usados >= 0.5 * hilos ||
            static_cast<double>(en_marcha.size()) < 0.002 * ritmo)
            continue;
        ritmo_antes = std::max(ritmo, 1.0);
        bloqueo.unlock();
        for (std::size_t n = en_marcha.size(); n > 0 && en_marcha.size() < mas_hilos; --n) {
            ++vivos;
            try {
                en_marcha.push_back(entorno.operaciones->lanzar_hilo(hilo));
            } catch (...) {
                // Those running do the work.
                --vivos;
                break;
            }
        }
        bloqueo.lock();
    }
}

ExamenesEnOrden BusquedaEnTodos::ejecutar(const Criterios& criterios)
{
    cola.empezar(carpeta_raiz(criterios));
    preparar_memoria_para_hilos();
    {
        // The calling thread only watches: every thread lists and searches alike.
        const std::function<void()> hilo = [this, &criterios] {
            trabajar(criterios);
            if (vivos.fetch_sub(1) == 1) {
                const std::lock_guard bloqueo(cerrojo_fin);
                fin.notify_all();
            }
        };
        std::vector<std::jthread> en_marcha = lanzar_hilos(entorno.operaciones->lanzar_hilo, hilos, hilo);
        vivos += static_cast<int>(en_marcha.size());
        vigilar(en_marcha, hilo);
    }
    if (cola.detenida())
        throw PasadaDetenida();
    return cola.entregar();
}

} // namespace

ExamenesEnOrden buscar_en_todos(const Criterios& criterios, const Patron& patron, const EntornoPasada& entorno,
                                std::atomic<std::uint64_t>& bytes_leidos, const std::function<void(const Examen&)>& hallado)
{
    return BusquedaEnTodos(patron, entorno, bytes_leidos, hallado).ejecutar(criterios);
}
