// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// POSIX only: the system calls of a rewrite (reescritura.h), and the folders that wait to be
// flushed once each at the end of a rewrite of many files.

#include "escritura/reescritura.h"

#include "descriptor.h"
#include "escritura/pasos_de_reescritura.h"

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const OperacionesEscritura& operaciones_del_sistema()
{
    static const OperacionesEscritura reales = [] {
        OperacionesEscritura o;
        o.escribir = [](int descriptor, const void* datos, std::size_t largo) {
            return static_cast<std::int64_t>(::write(descriptor, datos, largo));
        };
        o.sincronizar = [](int descriptor) { return ::fsync(descriptor); };
        o.cerrar = [](int descriptor) { return ::close(descriptor); };
        o.empezar_volcado = []([[maybe_unused]] int descriptor) {
#if defined(SYNC_FILE_RANGE_WRITE)
            // Only starts the writing; the flush that follows waits for it, and for the file's metadata.
            [[maybe_unused]] const int r = ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        };
        o.copiar = []([[maybe_unused]] int origen, [[maybe_unused]] std::uint64_t desde, [[maybe_unused]] int destino,
                      [[maybe_unused]] std::size_t largo) -> std::int64_t {
#if defined(__linux__)
            off64_t en_origen = static_cast<off64_t>(desde);
            return ::copy_file_range(origen, &en_origen, destino, nullptr, largo, 0);
#else
            errno = ENOSYS;
            return -1;
#endif
        };
        o.sin_cache = []([[maybe_unused]] int descriptor, [[maybe_unused]] bool si) {
#if defined(O_DIRECT)
            const int banderas = ::fcntl(descriptor, F_GETFL);
            return banderas != -1 &&
                   ::fcntl(descriptor, F_SETFL, si ? banderas | O_DIRECT : banderas & ~O_DIRECT) == 0;
#else
            return false;
#endif
        };
        o.intercambiar = []([[maybe_unused]] int directorio, [[maybe_unused]] const char* temporal,
                            [[maybe_unused]] const char* destino) {
#if defined(RENAME_EXCHANGE)
            return ::renameat2(directorio, temporal, directorio, destino, RENAME_EXCHANGE);
#else
            // A system without the swap is one whose file systems cannot swap.
            errno = ENOSYS;
            return -1;
#endif
        };
        o.renombrar = [](int directorio, const char* temporal, const char* destino) {
            return ::renameat(directorio, temporal, directorio, destino);
        };
        return o;
    }();
    return reales;
}

// The folders waiting to be flushed, each held open once, by its identity.
struct CarpetasCambiadas::Datos {
    std::function<int(int)> sincronizar;
    Repartir repartir;
    std::mutex cerrojo;
    std::map<std::pair<dev_t, ino_t>, Descriptor> pendientes;

    // Few enough open at once that the pass's own files always find a descriptor.
    static constexpr std::size_t maximo = 256;

    void anotar(int directorio)
    {
        struct stat estado;
        if (::fstat(directorio, &estado) != 0)
            return;
        const std::lock_guard bloqueo(cerrojo);
        const auto clave = std::pair{estado.st_dev, estado.st_ino};
        if (pendientes.count(clave) > 0)
            return;
        if (pendientes.size() == maximo)
            volcar_sin_bloqueo();
        Descriptor propio(::fcntl(directorio, F_DUPFD_CLOEXEC, 0));
        if (!propio) {
            [[maybe_unused]] const int r = sincronizar(directorio);
            return;
        }
        pendientes.emplace(clave, std::move(propio));
    }

    void volcar_sin_bloqueo()
    {
        std::vector<int> carpetas;
        for (auto& [clave, d] : pendientes)
            carpetas.push_back(d.get());
        repartir(carpetas.size(), [&](std::size_t i) { [[maybe_unused]] const int r = sincronizar(carpetas[i]); });
        pendientes.clear();
    }
};

CarpetasCambiadas::CarpetasCambiadas(OperacionesEscritura& operaciones, Repartir repartir)
    : datos(std::make_unique<Datos>())
{
    datos->sincronizar = operaciones.sincronizar;
    datos->repartir = std::move(repartir);
    Datos* d = datos.get();
    operaciones.carpeta_cambiada = [d](int directorio) { d->anotar(directorio); };
}

CarpetasCambiadas::~CarpetasCambiadas() { volcar(); }

void CarpetasCambiadas::volcar()
{
    const std::lock_guard bloqueo(datos->cerrojo);
    datos->volcar_sin_bloqueo();
}
