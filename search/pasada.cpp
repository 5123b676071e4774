#include "pasada.h"

#include "coincidencia.h"
#include "recorrido.h"
#include "reemplazo.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cerrno>
#include <exception>
#include <set>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Which file a name led to when it was searched: device and inode after following links.
struct IdentidadArchivo {
    std::uint64_t dispositivo = 0;
    std::uint64_t nodo = 0;

    friend auto operator<=>(const IdentidadArchivo&, const IdentidadArchivo&) = default;
};

// The lines found in one file, and which file it was when it was read.
struct Hallazgo {
    std::vector<std::uint64_t> lineas;
    IdentidadArchivo identidad;
};

class ArchivoAbierto {
public:
    explicit ArchivoAbierto(const std::string& ruta)
        // Non-blocking, so that a FIFO put in a file's place after the listing cannot hold the pass.
        : descriptor(::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))
    {
    }
    ArchivoAbierto(const ArchivoAbierto&) = delete;
    ArchivoAbierto& operator=(const ArchivoAbierto&) = delete;
    ~ArchivoAbierto()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    int get() const { return descriptor; }

private:
    int descriptor;
};

std::optional<Hallazgo> buscar_en_archivo(const std::string& ruta, const Patron& patron, std::vector<char>& memoria,
                                          std::atomic<std::uint64_t>& bytes_leidos)
{
    const ArchivoAbierto archivo(ruta);
    struct stat estado;
    if (archivo.get() < 0 || ::fstat(archivo.get(), &estado) != 0 || !S_ISREG(estado.st_mode))
        return std::nullopt;
    std::uint64_t leidos = 0;
    auto lineas = patron.lineas_con_coincidencia(archivo.get(), static_cast<std::uint64_t>(estado.st_size), memoria, leidos);
    bytes_leidos += leidos;
    if (!lineas || lineas->empty())
        return std::nullopt;
    return Hallazgo{std::move(*lineas),
                    {static_cast<std::uint64_t>(estado.st_dev), static_cast<std::uint64_t>(estado.st_ino)}};
}

std::optional<std::string> leer_todo(const std::string& ruta)
{
    const ArchivoAbierto archivo(ruta);
    struct stat estado;
    if (archivo.get() < 0 || ::fstat(archivo.get(), &estado) != 0 || !S_ISREG(estado.st_mode))
        return std::nullopt;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(estado.st_size) + 1);
    std::size_t usado = 0;
    for (;;) {
        if (usado == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(archivo.get(), bytes.data() + usado, bytes.size() - usado);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        usado += static_cast<std::size_t>(n);
    }
    bytes.resize(usado);
    return bytes;
}

// One file of the walk and what its search found. Kept in a deque, which never moves an element
// that a thread is filling in.
struct Examen {
    ArchivoEncontrado archivo;
    std::optional<Hallazgo> hallazgo;
};

// Walks the tree on the calling thread while helper threads search the files already listed,
// each file's result in its own slot, so that the order is the walk's whatever thread finished
// first. Nothing here writes to any file.
std::deque<Examen> buscar_en_todos(const Criterios& criterios, const Patron& patron, const EntornoPasada& entorno,
                                   std::atomic<std::uint64_t>& bytes_leidos)
{
    std::deque<Examen> examenes;
    std::mutex cerrojo;
    std::condition_variable hay_trabajo;
    std::size_t siguiente = 0;
    std::size_t esperando = 0;
    bool listado = false;
    std::exception_ptr fallo;

    auto trabajar = [&] {
        std::vector<char> memoria;
        try {
            for (;;) {
                Examen* examen = nullptr;
                {
                    std::unique_lock bloqueo(cerrojo);
                    ++esperando;
                    hay_trabajo.wait(bloqueo, [&] { return siguiente < examenes.size() || listado; });
                    --esperando;
                    if (siguiente == examenes.size() || fallo)
                        return;
                    examen = &examenes[siguiente++];
                }
                examen->hallazgo = buscar_en_archivo(examen->archivo.ruta, patron, memoria, bytes_leidos);
            }
        } catch (...) {
            // Out of memory and the like concern the whole pass, not one file: hand it on.
            const std::lock_guard bloqueo(cerrojo);
            if (!fallo)
                fallo = std::current_exception();
            listado = true;
            hay_trabajo.notify_all();
        }
    };
    auto terminar_listado = [&] {
        const std::lock_guard bloqueo(cerrojo);
        listado = true;
        hay_trabajo.notify_all();
    };

    const unsigned hilos = entorno.hilos != 0 ? entorno.hilos : std::max(1u, std::thread::hardware_concurrency());
    {
        std::vector<std::jthread> ayudantes;
        for (unsigned h = 0; h < hilos; ++h)
            ayudantes.emplace_back(trabajar);
        try {
            recorrer(criterios, [&](ArchivoEncontrado&& archivo) {
                const std::lock_guard bloqueo(cerrojo);
                examenes.push_back({std::move(archivo), std::nullopt});
                if (esperando > 0)
                    hay_trabajo.notify_one();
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

} // namespace

std::vector<Resultado> ejecutar_pasada(const Criterios& criterios, const EntornoPasada& entorno)
{
    if (criterios.texto_buscar.empty())
        return {};
    const Patron patron(criterios.texto_buscar, criterios.case_sensitive);

    // Every file is searched before any is rewritten, so each entry's lines describe the files
    // as they were before the pass, whatever links tie them together.
    std::atomic<std::uint64_t> bytes_leidos{0};
    std::deque<Examen> examenes = buscar_en_todos(criterios, patron, entorno, bytes_leidos);
    if (entorno.estadisticas != nullptr) {
        entorno.estadisticas->archivos_examinados += examenes.size();
        entorno.estadisticas->bytes_leidos += bytes_leidos;
    }

    std::vector<Resultado> resultados;
    // Files are told apart by what they were when searched: a link's target, renamed over by
    // the rewrite made through the link, is still known under that identity.
    std::set<IdentidadArchivo> reescritos;
    for (Examen& examen : examenes) {
        if (!examen.hallazgo)
            continue;
        resultados.push_back({nombre_legible(examen.archivo.relativa), std::move(examen.hallazgo->lineas)});
        if (!criterios.reemplazar || !reescritos.insert(examen.hallazgo->identidad).second)
            continue;
        // A file that cannot be read again or written is dropped here; its entry stays, and
        // the rewrite has left its old bytes in place.
        const std::optional<std::string> anterior = leer_todo(examen.archivo.ruta);
        if (!anterior)
            continue;
        const std::string nuevo = contenido_reemplazado(*anterior, patron, criterios.texto_reemplazo);
        reescribir_archivo(examen.archivo.ruta, *anterior, nuevo, *entorno.operaciones);
    }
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
