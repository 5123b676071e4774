// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "textos.h"

#include <initializer_list>

namespace textos {

namespace {

// Appends the fragments in order into one string. The sentence builders below pass it fixed
// Spanish words and the caller's already written numbers, and where a word must agree in number
// they choose it from a separate integer count. The views are read only during the call and the
// result owns its text, so a builder may pass a temporary string. The two `motivo` overloads work
// differently: they map an enum value to a literal and return a view of it.
std::string unir(std::initializer_list<std::string_view> partes)
{
    std::string t;
    for (const std::string_view parte : partes)
        t += parte;
    return t;
}

} // namespace

// `motivo` brings its own full stop, as the `fallo_` constants do; none is added here or in
// `no_se_pudo_completar`.
std::string no_se_pudo_buscar(std::string_view motivo) { return unir({"No se pudo buscar: ", motivo}); }

std::string no_se_pudo_completar(std::string_view motivo)
{
    return unir({"No se pudo completar la búsqueda: ", motivo});
}

std::string archivos(std::uint64_t cuantos, std::string_view escrito)
{
    // Only exactly 1 is singular, so 0 gives "0 archivos". `cuantos` picks the word but is never
    // printed, so it must be the same number as `escrito`.
    return unir({escrito, cuantos == 1 ? " archivo" : " archivos"});
}

std::string progreso_buscando(std::uint64_t examinados, std::string_view archivos_examinados, std::string_view con_texto)
{
    // `examinados` only picks the ending of the participle; the number and its noun come inside
    // `archivos_examinados`. Given 1, "1 archivo" and "0": "Buscando… 1 archivo examinado, 0 con
    // el texto".
    return unir({"Buscando… ", archivos_examinados, examinados == 1 ? " examinado, " : " examinados, ", con_texto,
                 " con el texto"});
}

std::string progreso_reemplazando(std::string_view hechos, std::string_view archivos_por_reescribir)
{
    return unir({"Reemplazando… ", hechos, " de ", archivos_por_reescribir});
}

std::string progreso_terminando(std::string_view hechos, std::string_view por_reescribir)
{
    return unir({"Terminando de reemplazar… ", hechos, " de ", por_reescribir});
}

std::string progreso_megas(std::string_view hechos, std::string_view total)
{
    // The leading space lets this be appended straight to a progress line.
    return unir({" (", hechos, " de ", total, " MB)"});
}

std::string titulo_reporte(std::string_view modo) { return unir({nombre_reporte, " [Modo: ", modo, "]:"}); }

// The digits are not grouped here, unlike the counts a caller writes: entry 1234 begins "1234. ".
std::string numero_de_entrada(std::size_t n) { return std::to_string(n) + ". "; }

std::string no_se_pudieron_leer(std::uint64_t cuantos, std::string_view escrito)
{
    return unir({cuantos == 1 ? "No se pudo leer " : "No se pudieron leer ", archivos(cuantos, escrito), ":"});
}

std::string no_se_pudieron_abrir(std::uint64_t cuantas, std::string_view escrito)
{
    // `escrito` must be the bare number, since the noun is added here; `archivos` cannot supply it
    // for folders.
    return unir({cuantas == 1 ? "No se pudo abrir " : "No se pudieron abrir ", escrito,
                 cuantas == 1 ? " carpeta:" : " carpetas:"});
}

std::string restaurado(const ArchivoRestaurado& restaurado)
{
    // `archivo` names the user's file and `propio` the leftover one, so each case shows the path
    // its sentence is about. Any other value, including one added to the enum later, reads as a
    // failed restore.
    switch (restaurado.desenlace) {
    case Restauracion::hecha:
        return unir({"Se restauró ", restaurado.archivo, " tras un reemplazo interrumpido"});
    case Restauracion::temporal_quitado:
        return unir({"Se borró ", restaurado.propio, ", un archivo temporal de un reemplazo interrumpido"});
    case Restauracion::archivo_cambiado:
        return unir({restaurado.propio,
                     " tiene una copia de un reemplazo interrumpido; el archivo cambió después y no se restauró"});
    default:
        return unir({"No se pudo restaurar ", restaurado.archivo, " tras un reemplazo interrumpido"});
    }
}

// Builds one sentence clause by clause, skipping counts that are zero. A replacing pass with 3
// files, 1 not replaced and 2 unreadable gives "Reemplazo terminado: 3 archivos con el texto; 1 no
// se pudo reemplazar; 2 archivos no se pudieron leer."
std::string resumen_de_pasada(const ResumenPasada& r)
{
    std::string t = r.reemplazo ? "Reemplazo terminado: " : "Búsqueda terminada: ";
    // At zero the words replace the number, so `con_texto_escrito` is not used.
    t += r.con_texto == 0 ? std::string("ningún archivo") : archivos(r.con_texto, r.con_texto_escrito);
    t += " con el texto";
    // Depends on the count alone, not on `reemplazo`. The clause has no noun because it refers
    // back to the files just counted.
    if (r.no_reemplazados > 0)
        t += unir({"; ", r.no_reemplazados_escrito, r.no_reemplazados == 1 ? " no se pudo reemplazar" : " no se pudieron reemplazar"});
    if (r.ilegibles > 0)
        t += unir({"; ", archivos(r.ilegibles, r.ilegibles_escrito),
                   r.ilegibles == 1 ? " no se pudo leer" : " no se pudieron leer"});
    if (r.carpetas > 0)
        t += unir({"; ", r.carpetas_escrito, r.carpetas == 1 ? " carpeta no se pudo abrir" : " carpetas no se pudieron abrir"});
    // Each optional clause opens with "; ", so the full stop can only go on once the last one is
    // in.
    return t + ".";
}

std::string ya_no_existe(std::string_view archivo, bool carpeta)
{
    return unir({carpeta ? "La carpeta de " : "El archivo ", archivo, " ya no existe."});
}

std::string ninguna_aplicacion(std::string_view archivo, bool carpeta)
{
    // For a file the middle fragment is empty and the name follows "abrir " directly.
    return unir({"Ninguna aplicación pudo abrir ", carpeta ? "la carpeta de " : "", archivo, "."});
}

std::string carpeta_de_trabajo(std::string_view carpeta) { return unir({"Carpeta: ", carpeta}); }

std::string carpeta_del_sistema(std::string_view carpeta)
{
    return unir({"No se reemplaza nada en ", carpeta,
                 ": es una carpeta del sistema. Buscar sí se puede; para reemplazar, abra Tesmivar en la "
                 "carpeta de sus archivos."});
}

std::string archivo_ilegible(std::string_view archivo, std::string_view motivo)
{
    return unir({archivo, ": ", motivo});
}

// The views point to string literals, so they stay valid for the whole run. An empty result means
// there is nothing to explain.
std::string_view motivo(Desenlace desenlace)
{
    switch (desenlace) {
    case Desenlace::no_pedida:
    case Desenlace::hecha:
    case Desenlace::sin_cambios:
        return {};
    case Desenlace::cambiaria_vecinos:
        return "el reemplazo cambiaría los caracteres vecinos";
    case Desenlace::solo_dentro_de_caracter:
        return "el texto solo aparece dentro de otro carácter";
    case Desenlace::disco_lleno:
        return "disco lleno";
    case Desenlace::sin_permiso:
        return "sin permiso de escritura";
    case Desenlace::solo_lectura:
        return "archivo de solo lectura";
    case Desenlace::archivo_cambiado:
        return "el archivo cambió durante la búsqueda";
    case Desenlace::archivo_cambiado_y_apartado:
        return "el archivo cambió durante la búsqueda; lo que otro programa puso en su lugar quedó al lado, "
               "con el nombre terminado en .tesmivar-otro";
    case Desenlace::archivo_desaparecido:
        return "el archivo ya no existe";
    case Desenlace::archivo_en_uso:
        return "otro programa tiene el archivo abierto";
    case Desenlace::memoria_insuficiente:
        return "memoria insuficiente";
    case Desenlace::error_de_escritura:
        return "error al escribir";
    case Desenlace::enlace_ajeno:
        return "el enlace es de otro usuario";
    case Desenlace::carpeta_sin_archivos_nuevos:
        return "la carpeta no admite archivos nuevos";
    case Desenlace::archivo_binario:
        return "archivo binario";
    case Desenlace::no_representable:
        return "el texto de reemplazo no se puede escribir en Windows-1252";
    }
    // Reached only by a value that matches no case; with no `default`, a compiler that checks
    // switches can report an enumerator left out.
    return "error al escribir";
}

std::string_view motivo(Ilegible ilegible)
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
    case Ilegible::enlace_roto:
        return "enlace roto";
    case Ilegible::solo_en_la_nube:
        return "solo en la nube: no se descargó";
    // Leaves the switch to share the closing return with values outside the enum.
    case Ilegible::error_al_leer:
        break;
    }
    return "error al leer";
}

} // namespace textos
