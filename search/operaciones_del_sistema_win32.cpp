// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows only: the real system calls behind OperacionesDelSistema.

#include "operaciones_del_sistema.h"

#include <cstdint>
#include <string>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// The rewrite's calls.
void poner_escritura(OperacionesDelSistema& o)
{
    o.escribir = [](ManejoNativo archivo, const void* datos, std::size_t largo) -> std::int64_t {
        DWORD escritos = 0;
        const DWORD pedir = static_cast<DWORD>(largo < (DWORD(1) << 30) ? largo : (DWORD(1) << 30));
        if (!::WriteFile(archivo, datos, pedir, &escritos, nullptr))
            return -1;
        return escritos;
    };
    o.sincronizar = [](ManejoNativo archivo) { return ::FlushFileBuffers(archivo) ? 0 : -1; };
    o.sustituir = [](const std::wstring& temporal, const std::wstring& destino, const std::wstring& respaldo) {
        const DWORD atributos = ::GetFileAttributesW(destino.c_str());
        // ReplaceFile keeps the destination's attributes and security descriptor.
        if (::ReplaceFileW(destino.c_str(), temporal.c_str(), respaldo.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                           nullptr, nullptr))
            return Sustitucion::con_respaldo;
        const DWORD error = ::GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The old file is already aside and the new one still has its temporary name: it
            // must get to the destination, or the old one back, or the new one stay where it is.
            if (::MoveFileExW(temporal.c_str(), destino.c_str(), MOVEFILE_WRITE_THROUGH))
                return Sustitucion::con_respaldo;
            const bool devuelto = ::MoveFileExW(respaldo.c_str(), destino.c_str(), MOVEFILE_WRITE_THROUGH);
            ::SetLastError(error);
            return devuelto ? Sustitucion::rechazada : Sustitucion::sin_destino;
        }
        // Only a file system that cannot replace at all gets a plain move, with the old file's
        // attributes given to the new one first; anything else leaves the destination alone.
        if ((error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) ||
            atributos == INVALID_FILE_ATTRIBUTES) {
            ::SetLastError(error);
            return Sustitucion::rechazada;
        }
        ::SetFileAttributesW(temporal.c_str(), atributos);
        return ::MoveFileExW(temporal.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? Sustitucion::sin_respaldo
                   : Sustitucion::rechazada;
    };
}

} // namespace

const OperacionesDelSistema& operaciones_del_sistema()
{
    static const OperacionesDelSistema reales = [] {
        OperacionesDelSistema o;
        poner_escritura(o);
        o.lanzar_hilo = [](std::function<void()> trabajo) { return std::jthread(std::move(trabajo)); };
        return o;
    }();
    return reales;
}
