// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// POSIX only: the folders that wait to be flushed once each at the end of a rewrite of many files.

#include "escritura/pasos_de_reescritura.h"

#include "descriptor.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

CarpetasCambiadas::CarpetasCambiadas(OperacionesDelSistema& operaciones, Repartir repartir)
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
