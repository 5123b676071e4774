// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "resultado.h"

// Turns the outcome of a rewrite, or the cause of a failed read, into a short Spanish phrase
// through two independent, stateless switches. The views returned point at string literals, so
// they stay valid for the whole run and nobody frees them.
std::string_view motivo_sin_reemplazo(Reescritura reescritura)
{
    switch (reescritura) {
    case Reescritura::no_pedida:
    case Reescritura::hecha:
    case Reescritura::sin_cambios:
        // An empty view means there is nothing to explain, so callers can test `empty()` before
        // adding a note.
        return {};
    case Reescritura::cambiaria_vecinos:
        return "el reemplazo cambiaría los caracteres vecinos";
    case Reescritura::solo_dentro_de_caracter:
        // Unlike `sin_cambios`, this unchanged file does get a reason, since its lines were
        // reported as matches.
        return "el texto solo aparece dentro de otro carácter";
    case Reescritura::disco_lleno:
        return "disco lleno";
    case Reescritura::sin_permiso:
        return "sin permiso de escritura";
    case Reescritura::solo_lectura:
        return "archivo de solo lectura";
    case Reescritura::archivo_cambiado:
        return "el archivo cambió durante la búsqueda";
    case Reescritura::archivo_desaparecido:
        return "el archivo ya no existe";
    case Reescritura::archivo_en_uso:
        return "otro programa tiene el archivo abierto";
    case Reescritura::memoria_insuficiente:
        return "memoria insuficiente";
    case Reescritura::error_de_escritura:
        return "error al escribir";
    case Reescritura::archivo_binario:
        return "archivo binario";
    case Reescritura::no_representable:
        return "el texto de reemplazo no se puede escribir en Windows-1252";
    }
    // Reached only by a value outside the enumerators, such as a cast 200; with no `default`,
    // compilers can warn when a new enumerator lacks a case.
    return "error al escribir";
}

std::string_view motivo_ilegible(Ilegible ilegible)
{
    switch (ilegible) {
    case Ilegible::sin_permiso:
        return "sin permiso de lectura";
    case Ilegible::en_uso:
        return "otro programa lo tiene abierto";
    case Ilegible::desaparecido:
        return "ya no existe";
    case Ilegible::demasiados_abiertos:
        return "demasiados archivos abiertos";
    case Ilegible::no_se_pudo_abrir:
        return "no se pudo abrir";
    case Ilegible::error_al_leer:
        // Leaves the switch to share the final return with values outside the enumeration, so this
        // result is never empty.
        break;
    }
    return "error al leer";
}
