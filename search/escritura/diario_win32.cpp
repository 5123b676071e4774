// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows only: what a pass does with a journal, or a temporary file, that a rewrite cut short
// left beside a file (diario.h).

#include "escritura/diario.h"

#include "escritura/nombre_temporal.h"
#include "escritura/sistema_de_reescritura_win32.h"
#include "escritura/sobrescritura_en_sitio.h"
#include "sistema_archivos_win32.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <aclapi.h>

namespace {

// The owner of the file open as `archivo`, in a buffer of its own; empty when it cannot be read.
std::vector<char> dueno_de(HANDLE archivo)
{
    PSID dueno = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(archivo, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &dueno, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return {};
    std::vector<char> propio;
    if (dueno != nullptr && ::IsValidSid(dueno)) {
        const auto* inicio = static_cast<const char*>(dueno);
        propio.assign(inicio, inicio + ::GetLengthSid(dueno));
    }
    ::LocalFree(descriptor);
    return propio;
}

// The owner this process gives the files it makes: its user, or the Administrators group when it
// runs elevated.
std::vector<char> dueno_propio()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD largo = 0;
    ::GetTokenInformation(token, TokenOwner, nullptr, 0, &largo);
    std::vector<char> memoria(largo);
    std::vector<char> propio;
    if (largo > 0 && ::GetTokenInformation(token, TokenOwner, memoria.data(), largo, &largo)) {
        const PSID sid = reinterpret_cast<const TOKEN_OWNER*>(memoria.data())->Owner;
        const auto* inicio = static_cast<const char*>(sid);
        propio.assign(inicio, inicio + ::GetLengthSid(sid));
    }
    ::CloseHandle(token);
    return propio;
}

} // namespace

Restauracion restaurar_desde_diario(const std::filesystem::path& ruta, const OperacionesDelSistema& operaciones)
{
    const std::wstring larga = ruta_larga(ruta.wstring());
    const std::wstring carpeta = carpeta_de(larga);
    const std::string nombre_del_diario = ruta_de(larga.substr(carpeta.size() + 1));
    const std::optional<std::string_view> nombre = archivo_del_diario(nombre_del_diario);
    if (!nombre)
        return Restauracion::no_es_diario;
    // Shared with nobody: a rewrite that is writing the file holds it so, and this open fails.
    const Descriptor diario(::CreateFileW(larga.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!diario)
        return ::GetLastError() == ERROR_SHARING_VIOLATION ? Restauracion::en_uso : Restauracion::no_es_diario;
    const std::optional<EstadoArchivo> propio = estado_de(diario.get());
    // This program's journals have one name.
    if (!propio || !propio->regular || propio->enlaces != 1)
        return Restauracion::no_es_diario;
    const std::wstring destino = carpeta + L"\\" + utf16_de(*nombre);
    const Descriptor archivo(::CreateFileW(destino.c_str(), GENERIC_READ, compartir_todo, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const std::optional<EstadoArchivo> estado = archivo ? estado_de(archivo.get()) : std::nullopt;
    // Written by the file's owner, who may write the file anyway, or by this user. Who else may
    // write the journal is the folder's inheritance's to say, as for the files beside it.
    const std::vector<char> suyo = dueno_de(diario.get());
    if (suyo.empty() || (suyo != dueno_propio() && (!estado || suyo != dueno_de(archivo.get()))))
        return Restauracion::no_es_diario;
    const std::optional<RegistroDeDiario> registro = leer_diario(diario.get(), propio->identidad.tamano);
    if (!registro)
        return Restauracion::no_es_diario;
    if (!estado || !estado->regular || estado->identidad.dispositivo != registro->dispositivo ||
        estado->identidad.nodo != registro->nodo)
        return Restauracion::archivo_cambiado;
    const auto quitar = [&diario] {
        FILE_DISPOSITION_INFO quitar{TRUE};
        return ::SetFileInformationByHandle(diario.get(), FileDispositionInfo, &quitar, sizeof quitar) != 0;
    };
    const auto restaurar = [&] {
        const Descriptor escritura(::CreateFileW(destino.c_str(), GENERIC_WRITE, compartir_todo, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                                 nullptr));
        const std::optional<EstadoArchivo> abierto = escritura ? estado_de(escritura.get()) : std::nullopt;
        if (!abierto || abierto->identidad.nodo != registro->nodo)
            return false;
        std::vector<char> memoria;
        return pasos_de_reescritura::restaurar<SistemaWin32>(diario.get(), escritura.get(), *registro, memoria,
                                                             operaciones)
            .hecho();
    };
    return segun_el_archivo(comparar_con_diario(archivo.get(), diario.get(), *registro), quitar, restaurar);
}

bool quitar_temporal_abandonado(const std::filesystem::path& ruta, const OperacionesDelSistema&)
{
    const std::wstring larga = ruta_larga(ruta.wstring());
    if (!es_nombre_temporal(ruta_de(larga.substr(carpeta_de(larga).size() + 1))))
        return false;
    // Shared with nobody: a rewrite that still holds it holds it so, and this open fails.
    const Descriptor temporal(::CreateFileW(larga.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    const std::optional<EstadoArchivo> propio = temporal ? estado_de(temporal.get()) : std::nullopt;
    if (!propio || !propio->regular || propio->enlaces != 1 || dueno_de(temporal.get()) != dueno_propio())
        return false;
    // A journal whose naming never reached the disk: the only copy of a file's old bytes.
    if (leer_diario(temporal.get(), propio->identidad.tamano))
        return false;
    FILE_DISPOSITION_INFO quitar{TRUE};
    return ::SetFileInformationByHandle(temporal.get(), FileDispositionInfo, &quitar, sizeof quitar) != 0;
}
