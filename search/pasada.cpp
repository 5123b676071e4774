#include "pasada.h"

#include "coincidencia.h"
#include "descriptor.h"
#include "lectura_utf8.h"
#include "recorrido.h"
#include "reemplazo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <new>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Non-blocking, so that a FIFO put in a file's place after the listing cannot hold the pass.
Descriptor abrir_para_leer(const std::string& ruta)
{
    return abrir_ruta(ruta, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Cuts a file of `tamano` bytes into pieces of about `tamano_de_trozo` that each start right
// after an LF, so that no line, CR LF or byte sequence is split. A stretch with no LF near a cut
// stays in one piece.
std::vector<Trozo> trocear(int descriptor, std::uint64_t tamano, std::uint64_t tamano_de_trozo)
{
    std::vector<std::uint64_t> cortes{0};
    std::vector<char> ventana(std::min<std::uint64_t>(tamano_de_trozo, 64 * 1024));
    for (std::uint64_t nominal = tamano_de_trozo; nominal + tamano_de_trozo / 2 < tamano;
         nominal += tamano_de_trozo) {
        if (nominal <= cortes.back())
            continue;
        const ssize_t n = ::pread(descriptor, ventana.data(), ventana.size(), static_cast<off_t>(nominal));
        if (n <= 0)
            break;
        const void* lf = std::memchr(ventana.data(), '\n', static_cast<std::size_t>(n));
        if (lf != nullptr)
            cortes.push_back(nominal + static_cast<std::uint64_t>(static_cast<const char*>(lf) - ventana.data()) + 1);
    }
    std::vector<Trozo> trozos;
    for (std::size_t k = 0; k < cortes.size(); ++k) {
        const std::uint64_t hasta = k + 1 < cortes.size() ? cortes[k + 1] : tamano;
        trozos.push_back({cortes[k], hasta - cortes[k], k + 1 == cortes.size()});
    }
    return trozos;
}

// One file of the walk and what its search found: one result per piece, none when the file
// could not be opened or is not a regular file. Kept in a deque, which never moves an element
// that a thread is filling in.
struct Examen {
    ArchivoEncontrado archivo;
    // The file as the search found it, after following links: the rewrite must find the same.
    IdentidadArchivo identidad;
    std::vector<BusquedaEnTrozo> trozos;
};

// One piece of a large file waiting for a thread. The file stays open while any piece needs it.
struct Tarea {
    Examen* examen = nullptr;
    std::size_t indice = 0;
    Trozo trozo;
    std::shared_ptr<const Descriptor> archivo;
};

// Walks the tree on the calling thread while helper threads search the files already listed,
// each file's result in its own slot, so that the order is the walk's whatever thread finished
// first. A large file is cut into pieces that idle threads take over. Nothing here writes to
// any file.
std::deque<Examen> buscar_en_todos(const Criterios& criterios, const Patron& patron, const EntornoPasada& entorno,
                                   std::atomic<std::uint64_t>& bytes_leidos)
{
    const unsigned hilos = entorno.hilos != 0 ? entorno.hilos : std::max(1u, std::thread::hardware_concurrency());
    std::deque<Examen> examenes;
    std::vector<Tarea> tareas;
    std::mutex cerrojo;
    std::condition_variable hay_trabajo;
    std::size_t siguiente = 0;
    std::size_t esperando = 0;
    // Threads that opened a file and may still hand out pieces of it.
    std::size_t abriendo = 0;
    bool listado = false;
    std::exception_ptr fallo;

    auto buscar_tarea = [&](const Tarea& t, std::vector<char>& memoria) {
        BusquedaEnTrozo b = patron.buscar_en_trozo(t.archivo->get(), t.trozo, memoria);
        bytes_leidos += b.bytes_leidos;
        t.examen->trozos[t.indice] = std::move(b);
    };
    auto empezar = [&](Examen& examen, std::vector<char>& memoria) {
        Descriptor propio = abrir_para_leer(examen.archivo.ruta);
        struct stat estado;
        if (!propio || ::fstat(propio.get(), &estado) != 0 || !S_ISREG(estado.st_mode))
            return;
        examen.identidad = {static_cast<std::uint64_t>(estado.st_dev), static_cast<std::uint64_t>(estado.st_ino),
                            static_cast<std::uint64_t>(estado.st_size), static_cast<std::int64_t>(estado.st_mtim.tv_sec),
                            static_cast<std::int64_t>(estado.st_mtim.tv_nsec)};
        const auto tamano = static_cast<std::uint64_t>(estado.st_size);
        if (hilos < 2 || tamano < 2 * entorno.tamano_de_trozo) {
            examen.trozos.push_back(patron.buscar_en_trozo(propio.get(), {0, tamano, true}, memoria));
            bytes_leidos += examen.trozos.back().bytes_leidos;
            return;
        }
        const auto archivo = std::make_shared<const Descriptor>(std::move(propio));
        const std::vector<Trozo> trozos = trocear(archivo->get(), tamano, entorno.tamano_de_trozo);
        examen.trozos.resize(trozos.size());
        if (trozos.size() > 1) {
            const std::lock_guard bloqueo(cerrojo);
            for (std::size_t k = trozos.size() - 1; k >= 1; --k)
                tareas.push_back({&examen, k, trozos[k], archivo});
            hay_trabajo.notify_all();
        }
        buscar_tarea({&examen, 0, trozos[0], archivo}, memoria);
    };

    auto trabajar = [&] {
        std::vector<char> memoria;
        try {
            for (;;) {
                Tarea tarea;
                Examen* nuevo = nullptr;
                {
                    std::unique_lock bloqueo(cerrojo);
                    ++esperando;
                    hay_trabajo.wait(bloqueo, [&] {
                        return fallo || !tareas.empty() || siguiente < examenes.size() || (listado && abriendo == 0);
                    });
                    --esperando;
                    if (fallo)
                        return;
                    if (!tareas.empty()) {
                        tarea = std::move(tareas.back());
                        tareas.pop_back();
                    } else if (siguiente < examenes.size()) {
                        nuevo = &examenes[siguiente++];
                        ++abriendo;
                    } else {
                        return;
                    }
                }
                if (nuevo == nullptr) {
                    buscar_tarea(tarea, memoria);
                    continue;
                }
                empezar(*nuevo, memoria);
                const std::lock_guard bloqueo(cerrojo);
                if (--abriendo == 0 && listado)
                    hay_trabajo.notify_all();
            }
        } catch (...) {
            // Out of memory and the like concern the whole pass, not one file: hand it on.
            const std::lock_guard bloqueo(cerrojo);
            if (!fallo)
                fallo = std::current_exception();
            hay_trabajo.notify_all();
        }
    };
    auto terminar_listado = [&] {
        const std::lock_guard bloqueo(cerrojo);
        listado = true;
        hay_trabajo.notify_all();
    };

    {
        std::vector<std::jthread> ayudantes;
        for (unsigned h = 0; h < hilos; ++h)
            ayudantes.emplace_back(trabajar);
        try {
            // A whole directory at a time: one wake-up for many files.
            recorrer(criterios, [&](std::vector<ArchivoEncontrado>&& de_un_directorio) {
                const std::lock_guard bloqueo(cerrojo);
                for (ArchivoEncontrado& archivo : de_un_directorio)
                    examenes.push_back({std::move(archivo), {}, {}});
                if (esperando > 0)
                    hay_trabajo.notify_all();
            });
        } catch (...) {
            terminar_listado();
            throw;
        }
        terminar_listado();
    }
    if (fallo)
        std::rethrow_exception(fallo);
    return examenes;
}

// Calls `tarea(i)` for every i below `n` on `hilos` threads, the calling one included, and
// returns when all are done; the first exception a call throws is thrown again here.
template <class Tarea>
void en_paralelo(std::size_t n, unsigned hilos, const Tarea& tarea)
{
    std::atomic<std::size_t> siguiente{0};
    std::mutex cerrojo;
    std::exception_ptr fallo;
    auto trabajar = [&] {
        try {
            for (std::size_t i = siguiente++; i < n; i = siguiente++)
                tarea(i);
        } catch (...) {
            const std::lock_guard bloqueo(cerrojo);
            if (!fallo)
                fallo = std::current_exception();
            siguiente = n;
        }
    };
    {
        std::vector<std::jthread> ayudantes;
        for (unsigned h = 1; h < std::min<std::size_t>(hilos, n); ++h)
            ayudantes.emplace_back(trabajar);
        trabajar();
    }
    if (fallo)
        std::rethrow_exception(fallo);
}

// The lines of a whole file from those of its pieces; nothing when a piece could not be read.
std::optional<std::vector<std::uint64_t>> unir_trozos(const std::vector<BusquedaEnTrozo>& trozos)
{
    std::vector<std::uint64_t> lineas;
    std::uint64_t antes = 0;
    for (const BusquedaEnTrozo& t : trozos) {
        if (t.fallo)
            return std::nullopt;
        for (const std::uint64_t l : t.lineas)
            lineas.push_back(antes + l);
        antes += t.fines_de_linea;
    }
    return lineas;
}

} // namespace

std::vector<Resultado> ejecutar_pasada(const Criterios& criterios, const EntornoPasada& entorno)
{
    // The search text is read like the files: bytes that are not UTF-8 play no part.
    std::string buscado;
    decodificar_utf8(criterios.texto_buscar, buscado);
    if (buscado.empty())
        return {};
    const Patron patron(buscado, criterios.case_sensitive);

    // Every file is searched before any is rewritten, so each entry's lines describe the files
    // as they were before the pass, whatever links tie them together.
    std::atomic<std::uint64_t> bytes_leidos{0};
    std::deque<Examen> examenes = buscar_en_todos(criterios, patron, entorno, bytes_leidos);
    if (entorno.estadisticas != nullptr) {
        entorno.estadisticas->archivos_examinados += examenes.size();
        entorno.estadisticas->bytes_leidos += bytes_leidos;
    }

    std::vector<Resultado> resultados;
    // Each file is rewritten once, under the first name the walk gave it, and every name of it
    // reports that one rewrite. Files are told apart by what they were when searched: a link's
    // target, renamed over by the rewrite made through the link, is still known under that identity.
    std::vector<const Examen*> a_reescribir;
    std::vector<std::size_t> reescritura_de_entrada;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> vistos;
    for (Examen& examen : examenes) {
        std::optional<std::vector<std::uint64_t>> lineas = unir_trozos(examen.trozos);
        if (!lineas || lineas->empty())
            continue;
        resultados.push_back({nombre_legible(examen.archivo.relativa), std::move(*lineas)});
        if (!criterios.reemplazar)
            continue;
        const auto [visto, nuevo] =
            vistos.try_emplace({examen.identidad.dispositivo, examen.identidad.nodo}, a_reescribir.size());
        if (nuevo)
            a_reescribir.push_back(&examen);
        reescritura_de_entrada.push_back(visto->second);
    }
    if (!criterios.reemplazar)
        return resultados;

    const std::size_t largo_maximo = largo_maximo_de_ocurrencia(buscado, criterios.case_sensitive);
    const ContenidoNuevo reemplazado = [&](int origen, const std::function<bool(std::string_view)>& escribir) {
        return escribir_reemplazado(origen, patron, largo_maximo, criterios.texto_reemplazo, escribir);
    };
    // The rewrites are independent of each other, and mostly wait on the disk (freeing the old
    // blocks can wait for the device), so several run at once.
    std::vector<Reescritura> desenlaces(a_reescribir.size(), Reescritura::no_pedida);
    const unsigned hilos = entorno.hilos != 0 ? entorno.hilos : 4;
    en_paralelo(a_reescribir.size(), hilos, [&](std::size_t i) {
        // A file that cannot be rewritten keeps its entry, which says why; the rewrite has left
        // its old bytes in place. Running out of memory for one file is told the same way, so
        // that the files already rewritten are still reported.
        try {
            desenlaces[i] = reescribir_archivo(a_reescribir[i]->archivo.ruta, a_reescribir[i]->identidad,
                                               reemplazado, *entorno.operaciones);
        } catch (const std::bad_alloc&) {
            desenlaces[i] = Reescritura::memoria_insuficiente;
        }
    });
    for (std::size_t k = 0; k < resultados.size(); ++k)
        resultados[k].reescritura = desenlaces[reescritura_de_entrada[k]];
    return resultados;
}

std::string elegir_modo(const Criterios& criterios)
{
    if (criterios.reemplazar)
        return "Reemplazo activo";
    if (criterios.case_sensitive)
        return "Sensible a Mayús/Minús";
    return "Insensible";
}
