// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/pasos_de_reescritura.h"
#include "escritura/reescritura.h"

#include <utility>

// Carries a rewrite from preparation to its outcome: it holds either an outcome already settled or
// a new file waiting beside the destination, which is flushed first and then put in place.
ReescrituraPreparada::ReescrituraPreparada(Desenlace desenlace) : fin(desenlace) {}
ReescrituraPreparada::ReescrituraPreparada(std::unique_ptr<Aparte> aparte_) : aparte(std::move(aparte_)) {}
ReescrituraPreparada::ReescrituraPreparada(ReescrituraPreparada&&) noexcept = default;
ReescrituraPreparada& ReescrituraPreparada::operator=(ReescrituraPreparada&&) noexcept = default;
ReescrituraPreparada::~ReescrituraPreparada() = default;

void ReescrituraPreparada::volcar()
{
    // A failed flush is only remembered here; sustituir() turns it into the outcome.
    if (aparte && aparte->operaciones.sincronizar(aparte->nuevo()) != 0)
        aparte->fallo_del_volcado = ultimo_error_del_sistema();
}

Desenlace ReescrituraPreparada::sustituir()
{
    // Settled during preparation or by an earlier call, so a repeated call gives the same answer
    // and replaces nothing twice.
    if (fin)
        return *fin;
    // However it ends, the new file is gone unless it is in place.
    const std::unique_ptr<Aparte> a = std::move(aparte);
    // After a failed flush the destination is not touched, so the old content stays.
    fin = a->fallo_del_volcado != 0 ? reescritura_por_error(a->fallo_del_volcado) : a->sustituir();
    return *fin;
}

Desenlace reescribir_archivo(const std::filesystem::path& ruta, const IdentidadArchivo& esperado,
                             const ContenidoNuevo& nuevo, const OperacionesDelSistema& operaciones)
{
    ReescrituraPreparada preparada = preparar_reescritura(ruta, esperado, nuevo, operaciones);
    if (!preparada.desenlace())
        preparada.volcar();
    return preparada.sustituir();
}
