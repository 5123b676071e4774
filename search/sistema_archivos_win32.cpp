// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sistema_archivos.h"

#include "sistema_archivos_win32.h"

#include <cerrno>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

bool Descriptor::cerrar() noexcept
{
    if (valor == manejo_nulo)
        return true;
    return ::CloseHandle(std::exchange(valor, manejo_nulo)) != 0;
}

std::wstring utf16_de(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring r(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), r.data(), n);
    return r;
}

std::string utf8_de(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string r(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), r.data(), n, nullptr, nullptr);
    return r;
}

std::wstring ruta_larga(std::string_view ruta)
{
    std::wstring w = utf16_de(ruta);
    for (wchar_t& c : w)
        if (c == L'/')
            c = L'\\';
    if (w.starts_with(L"\\\\?\\"))
        return w;
    // The long form takes no "." or ".." and no relative path: the system resolves them first.
    const DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return w;
    std::wstring completa(n, L'\0');
    const DWORD escrito = ::GetFullPathNameW(w.c_str(), n, completa.data(), nullptr);
    completa.resize(escrito);
    if (completa.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + completa.substr(2);
    return L"\\\\?\\" + completa;
}

Reescritura reescritura_por_error(unsigned long error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Reescritura::disco_lleno;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return Reescritura::sin_permiso;
    case ERROR_WRITE_PROTECT:
        return Reescritura::solo_lectura;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Reescritura::archivo_desaparecido;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Reescritura::archivo_en_uso;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return Reescritura::memoria_insuficiente;
    default:
        return Reescritura::error_de_escritura;
    }
}

Descriptor abrir_para_leer(const std::string& ruta)
{
    // Shared for everything, so that another program holding the file open neither blocks the
    // pass nor is blocked by it.
    const HANDLE h = ::CreateFileW(ruta_larga(ruta).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    return Descriptor(h);
}

std::optional<EstadoArchivo> estado_de(ManejoNativo archivo)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(archivo, &info))
        return std::nullopt;
    EstadoArchivo e;
    // Only a file on disk is read: a name that leads to a device or a pipe could wait forever.
    e.regular = ::GetFileType(archivo) == FILE_TYPE_DISK && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const std::uint64_t escrito =
        (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    e.identidad = {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                   (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                   static_cast<std::int64_t>(escrito / 10000000), static_cast<std::int64_t>(escrito % 10000000) * 100};
    e.enlaces = info.nNumberOfLinks;
    return e;
}

std::int64_t leer_en(ManejoNativo archivo, char* destino, std::size_t largo, std::uint64_t desplazamiento)
{
    OVERLAPPED en{};
    en.Offset = static_cast<DWORD>(desplazamiento);
    en.OffsetHigh = static_cast<DWORD>(desplazamiento >> 32);
    DWORD leidos = 0;
    const DWORD pedir = static_cast<DWORD>(largo < (DWORD(1) << 30) ? largo : (DWORD(1) << 30));
    if (::ReadFile(archivo, destino, pedir, &leidos, &en))
        return leidos;
    if (::GetLastError() == ERROR_HANDLE_EOF)
        return 0;
    errno = EIO;
    return -1;
}

std::unique_ptr<LectorPorLotes> crear_lector_por_lotes()
{
    // Not built for Windows yet: every file is read the ordinary way.
    return nullptr;
}
