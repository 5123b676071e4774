// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Windows only: the calls that the steps every system shares (pasos_de_reescritura.h) make here,
// and what the rewrite and the journal's restoration both need of a file's place.

#include "escritura/pasos_de_reescritura.h"
#include "escritura/reescritura.h"
#include "sistema_archivos.h"
#include "sistema_archivos_win32.h"

#include <cstdint>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Other programs may read, write and remove a file the rewrite holds open.
inline constexpr DWORD compartir_todo = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The folder that holds `ruta` (long form, no trailing separator).
inline std::wstring carpeta_de(const std::wstring& ruta) { return ruta.substr(0, ruta.find_last_of(L'\\')); }

struct SistemaWin32 {
    static int ultimo_error() { return static_cast<int>(::GetLastError()); }
    static bool interrumpido() { return false; }
    static constexpr int error_de_escritura = ERROR_WRITE_FAULT;
    static constexpr int error_de_lectura = ERROR_READ_FAULT;
    static Desenlace por_error(int error) { return reescritura_por_error(static_cast<DWORD>(error)); }
    // The content's reads give C error numbers, not the system's.
    static Desenlace por_error_de_contenido(int) { return Desenlace::error_de_escritura; }
    static Desenlace por_error_al_crear(int error)
    {
        // The destination itself is open for writing: what refuses is its folder.
        return error == ERROR_ACCESS_DENIED ? Desenlace::carpeta_sin_archivos_nuevos : por_error(error);
    }
    static bool volver_al_inicio(HANDLE archivo) { return situar(archivo, 0); }
    static bool situar(HANDLE archivo, std::uint64_t desplazamiento)
    {
        LARGE_INTEGER en;
        en.QuadPart = static_cast<LONGLONG>(desplazamiento);
        return ::SetFilePointerEx(archivo, en, nullptr, FILE_BEGIN) != 0;
    }
    static DesenlaceDelPaso reservar(HANDLE archivo, std::uint64_t, std::uint64_t tamano, const OperacionesDelSistema&)
    {
        return fijar_tamano(archivo, tamano) ? DesenlaceDelPaso{} : DesenlaceDelPaso::fallido(ultimo_error());
    }
    // Sets the end of `archivo` at `tamano`, which reserves the space when it grows.
    static bool fijar_tamano(HANDLE archivo, std::uint64_t tamano)
    {
        FILE_END_OF_FILE_INFO fin;
        fin.EndOfFile.QuadPart = static_cast<LONGLONG>(tamano);
        return ::SetFileInformationByHandle(archivo, FileEndOfFileInfo, &fin, sizeof fin) != 0;
    }
    static DesenlaceDelPaso sincronizar(HANDLE archivo, const OperacionesDelSistema& operaciones)
    {
        return operaciones.sincronizar(archivo) == 0 ? DesenlaceDelPaso{} : DesenlaceDelPaso::fallido(ultimo_error());
    }
    static void cerrar_hecho(Descriptor&, const OperacionesDelSistema&) {}
    // The new content is written as bytes, the kept stretches too, through the system's cache.
    static constexpr bool escribe_sin_cache = false;
    static constexpr bool copia_entre_archivos = false;
};
