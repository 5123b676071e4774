// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Every Spanish text the user reads in the window, worded once: the form, the warnings, the
// progress line and the report. Standard C++ alone, UTF-8, so that the command-line driver prints
// the same words without Qt. Numbers come already written by the caller, which groups their digits
// its own way ("12.345" in the window); the words around them, singular or plural, are chosen here.

#include "resultado.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textos {

// The form, top to bottom.
inline constexpr std::string_view nombre_programa = "Tesmivar";
inline constexpr std::string_view etiqueta_buscar = "Texto a buscar:";
inline constexpr std::string_view ayuda_buscar = "Palabra o frase exacta...";
inline constexpr std::string_view etiqueta_reemplazar = "Texto de reemplazo:";
inline constexpr std::string_view ayuda_reemplazar = "Texto que reemplazará al original...";
inline constexpr std::string_view casilla_reemplazar = "REEMPLAZAR TEXTOS";
inline constexpr std::string_view casilla_mayusculas = "CASE SENSITIVE";
inline constexpr std::string_view titulo_filtro = "FILTRO DE ARCHIVOS";
inline constexpr std::string_view etiqueta_archivo = "Opción A: Buscar en un archivo específico:";
inline constexpr std::string_view ayuda_archivo = "ej: mi_archivo.html";
inline constexpr std::string_view etiqueta_extension = "Opción B: Buscar por tipo de extensión:";
// The list's words are also the filter the pass is given; the first is the one shown at the start.
inline constexpr std::array<std::string_view, 7> extensiones = {
    "*.*", "*.txt", "*.html", "*.htm", "*.php", "*.css", "*.js"};
inline constexpr std::string_view etiqueta_ambito = "Ámbito de la búsqueda (Directorios):";
// In this order: the pass takes the second place in the list to mean the subfolders too.
inline constexpr std::array<std::string_view, 2> ambitos = {"Buscar solo en directorio actual",
                                                            "Buscar en directorio actual y subdirectorios"};
inline constexpr std::string_view boton_buscar = "BUSCAR";
// The credits line, which a screen reader reads as it shows.
inline constexpr std::string_view firma = "Hecho con cariño por el equipo de Tesmivar";

// The warnings, all under one title.
inline constexpr std::string_view titulo_aviso = "Atención";
inline constexpr std::string_view falta_texto = "Por favor ingresa un texto a buscar.";
// The accessible name of the line under the title: "Carpeta: C:\Users\ana\web".
std::string carpeta_de_trabajo(std::string_view carpeta);
// Replacing in a folder of the system's own is refused; searching there is not.
std::string carpeta_del_sistema(std::string_view carpeta);
// "No se pudo buscar: " and `motivo`, a pass that could not start.
std::string no_se_pudo_buscar(std::string_view motivo);
// "No se pudo completar la búsqueda: " and `motivo`, a pass that failed as a whole.
std::string no_se_pudo_completar(std::string_view motivo);
// Why a pass failed as a whole: the end of one of the two sentences above.
inline constexpr std::string_view fallo_carpeta = "la carpeta de trabajo ya no existe o no se puede leer.";
inline constexpr std::string_view fallo_memoria = "no hay memoria suficiente.";
inline constexpr std::string_view fallo_hilo = "el sistema no pudo ponerla en marcha.";
inline constexpr std::string_view fallo_inesperado = "ocurrió un error inesperado.";
// The credits line pressed where no browser can be started.
inline constexpr std::string_view sin_navegador =
    "No se pudo abrir el navegador para mostrar la página de Tesmivar.";

// "1 archivo", "12.345 archivos": `escrito` is `cuantos` as the caller writes it.
std::string archivos(std::uint64_t cuantos, std::string_view escrito);

// The progress line. "Buscando… 12 archivos examinados, 3 con el texto", given 12, "12 archivos"
// (`archivos`) and "3"; "1 archivo examinado" for one.
std::string progreso_buscando(std::uint64_t examinados, std::string_view archivos_examinados, std::string_view con_texto);
// "Reemplazando… 2 de 5 archivos", given "2" and "5 archivos" (`archivos`).
std::string progreso_reemplazando(std::string_view hechos, std::string_view archivos_por_reescribir);
// After a close: "Terminando de reemplazar… 2 de 5", given "2" and "5".
std::string progreso_terminando(std::string_view hechos, std::string_view por_reescribir);
// Said after the line while the files are large: " (812 de 2.048 MB)", given "812" and "2.048",
// megabytes of a million bytes each.
std::string progreso_megas(std::string_view hechos, std::string_view total);

// The report. Its heading, `modo` being the pass's mode label.
std::string titulo_reporte(std::string_view modo);
// The name a screen reader gives the report.
inline constexpr std::string_view nombre_reporte = "Coincidencias encontradas";
inline constexpr std::string_view sin_coincidencias = "No se encontraron coincidencias con los criterios buscados.";
// One entry: "1. ", its file, " en las líneas: ", its line numbers and, when its rewrite failed,
// " — no se reemplazó: " and the reason.
std::string numero_de_entrada(std::size_t n);
inline constexpr std::string_view en_las_lineas = " en las líneas: ";
inline constexpr std::string_view no_se_reemplazo = " — no se reemplazó: ";
// The grey paragraph after the entries: "No se pudieron leer 2 archivos:" (or "No se pudo leer 1
// archivo:"), `escrito` being `cuantos` as the caller writes it; then one line per file.
std::string no_se_pudieron_leer(std::uint64_t cuantos, std::string_view escrito);
std::string archivo_ilegible(std::string_view archivo, std::string_view motivo);
// After the files, in the same paragraph: "No se pudieron abrir 2 carpetas:" (or "No se pudo
// abrir 1 carpeta:"); then one line per folder, as `archivo_ilegible` writes it ("privado/: ...").
std::string no_se_pudieron_abrir(std::uint64_t cuantas, std::string_view escrito);
// In the same paragraph, first: "Se restauró a.txt tras un reemplazo interrumpido", for a file that
// a rewrite in place left half written and this pass put back as it was; "No se pudo restaurar
// a.txt tras un reemplazo interrumpido" when it could not; "a.txt.tesmivar-diario tiene una copia
// de un reemplazo interrumpido; el archivo cambió después y no se restauró" when the file was
// written after the rewrite was cut short, and is left as it is; "Se borró .tesmivar-….tmp, un
// archivo temporal de un reemplazo interrumpido" for a temporary file a rewrite left.
std::string restaurado(const ArchivoRestaurado& restaurado);
// What a screen reader says when a pass ends: "Búsqueda terminada: 3 archivos con el texto." (or
// "Reemplazo terminado: ..."; "ningún archivo con el texto"), then, when there are any, "; 1 no se
// pudo reemplazar", "; 2 archivos no se pudieron leer", "; 1 carpeta no se pudo abrir". Each count
// comes with itself as the caller writes it.
struct ResumenPasada {
    bool reemplazo = false;
    std::uint64_t con_texto = 0;
    std::string con_texto_escrito;
    std::uint64_t no_reemplazados = 0;
    std::string no_reemplazados_escrito;
    std::uint64_t ilegibles = 0;
    std::string ilegibles_escrito;
    std::uint64_t carpetas = 0;
    std::string carpetas_escrito;
};
std::string resumen_de_pasada(const ResumenPasada& resumen);
// The report's menu.
inline constexpr std::string_view copiar = "Copiar";
inline constexpr std::string_view seleccionar_todo = "Seleccionar todo";
inline constexpr std::string_view abrir_archivo = "Abrir archivo";
inline constexpr std::string_view abrir_carpeta = "Abrir la carpeta que lo contiene";
inline constexpr std::string_view copiar_ruta = "Copiar la ruta";
// A file of the report that cannot be opened: "El archivo sub/a.txt ya no existe.", "La carpeta de
// sub/a.txt ya no existe.", "Ninguna aplicación pudo abrir sub/a.txt." (its folder: "la carpeta de").
std::string ya_no_existe(std::string_view archivo, bool carpeta);
std::string ninguna_aplicacion(std::string_view archivo, bool carpeta);

// Why a file was not replaced, shown after `no_se_reemplazo` ("disco lleno", "sin permiso de
// escritura", ...); empty for a rewrite that needs no note: not asked, done, or bytes that would
// not change.
std::string_view motivo(Desenlace desenlace);
// Why a file could not be read, shown in `archivo_ilegible`.
std::string_view motivo(Ilegible ilegible);

} // namespace textos
