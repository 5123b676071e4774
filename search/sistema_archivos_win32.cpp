// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sistema_archivos.h"

#include "sistema_archivos_win32.h"
#include "texto/utf16.h"
#include "texto/utf8.h"

#include <algorithm>
#include <cerrno>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

bool Descriptor::cerrar() noexcept
{
    if (valor == manejo_nulo)
        return true;
    return ::CloseHandle(std::exchange(valor, manejo_nulo)) != 0;
}

std::wstring utf16_de(std::string_view ruta)
{
    std::wstring r;
    r.reserve(ruta.size());
    for (std::size_t i = 0; i < ruta.size();) {
        const auto c = static_cast<unsigned char>(ruta[i]);
        const std::size_t largo = largo_caracter(c);
        if (c < 0xC0 || i + largo > ruta.size()) {
            // ASCII; or, in bytes that did not come from `ruta_de`, a stray byte kept as its value.
            r.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        char16_t unidades[2];
        const std::size_t cuantas = unidades_utf16(leer_utf8(ruta.substr(i, largo)), unidades);
        r.append(unidades, unidades + cuantas);
        i += largo;
    }
    return r;
}

std::string ruta_de(std::wstring_view utf16)
{
    // wchar_t is a little-endian UTF-16 code unit on Windows: the one decoder takes its bytes.
    std::string r;
    decodificar_utf16(std::string_view(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2), false, true, r);
    return r;
}

namespace {

bool comparar_sin_caso(std::wstring_view a, std::wstring_view b)
{
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

} // namespace

bool mismo_nombre(std::string_view nombre, std::string_view otro)
{
    return comparar_sin_caso(utf16_de(nombre), utf16_de(otro));
}

bool nombre_termina_en(std::string_view nombre, std::string_view final)
{
    const std::wstring n = utf16_de(nombre);
    const std::wstring f = utf16_de(final);
    return n.size() >= f.size() && comparar_sin_caso(std::wstring_view(n).substr(n.size() - f.size()), f);
}

std::wstring ruta_larga(std::string_view ruta) { return ruta_larga(utf16_de(ruta)); }

std::filesystem::path ruta_del_sistema(const std::string& ruta) { return utf16_de(ruta); }

std::wstring ruta_larga(std::wstring w)
{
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

Desenlace reescritura_por_error(unsigned long error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Desenlace::disco_lleno;
    case ERROR_PRIVILEGE_NOT_HELD:
        return Desenlace::sin_permiso;
    case ERROR_WRITE_PROTECT:
        return Desenlace::solo_lectura;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return Desenlace::memoria_insuficiente;
    default:
        return reescritura_por_ilegible(ilegible_por_error(error));
    }
}

unsigned long ultimo_error_del_sistema() { return ::GetLastError(); }

bool carpeta_del_sistema(const std::filesystem::path& carpeta)
{
    // The folder as the system resolves it, after links and junctions, in the long form.
    const std::wstring larga = ruta_larga(carpeta.wstring());
    const HANDLE h = ::CreateFileW(larga.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::wstring real(32768, L'\0');
    DWORD largo = 0;
    if (h != INVALID_HANDLE_VALUE) {
        largo = ::GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        ::CloseHandle(h);
    }
    real = largo > 0 && largo < real.size() ? real.substr(0, largo) : larga;
    if (real.starts_with(L"\\\\?\\"))
        real.erase(0, 4);
    while (real.size() > 3 && real.back() == L'\\')
        real.pop_back();
    // A drive's root: "C:" or "C:\".
    if (real.size() <= 3 && real.size() >= 2 && real[1] == L':')
        return true;
    wchar_t windows[MAX_PATH + 1];
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH + 1);
    if (n == 0 || n > MAX_PATH)
        return false;
    std::wstring sistema(windows, n);
    while (sistema.size() > 3 && sistema.back() == L'\\')
        sistema.pop_back();
    const auto minusculas = [](std::wstring s) {
        ::CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
        return s;
    };
    const std::wstring r = minusculas(real), w = minusculas(sistema);
    return r.starts_with(w) && (r.size() == w.size() || r[w.size()] == L'\\');
}

unsigned procesadores_del_proceso()
{
    static const unsigned procesadores = [] {
        DWORD_PTR del_proceso = 0, del_sistema = 0;
        if (!::GetProcessAffinityMask(::GetCurrentProcess(), &del_proceso, &del_sistema) || del_proceso == 0)
            return std::max(1u, static_cast<unsigned>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
        unsigned n = 0;
        for (DWORD_PTR m = del_proceso; m != 0; m &= m - 1)
            ++n;
        // A process not held to some processors runs on those of every group (Windows 11), of
        // which the mask tells only its first.
        if (del_proceso == del_sistema && ::GetActiveProcessorGroupCount() > 1)
            n = static_cast<unsigned>(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
        return std::max(1u, n);
    }();
    return procesadores;
}

// The Windows heap grows without holding the other threads.
void preparar_memoria_para_hilos() {}

std::chrono::nanoseconds tiempo_de_procesador()
{
    FILETIME creado, terminado, sistema, usuario;
    if (!::GetProcessTimes(::GetCurrentProcess(), &creado, &terminado, &sistema, &usuario))
        return {};
    const auto centenas = [](const FILETIME& f) {
        return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
    };
    return std::chrono::nanoseconds((centenas(sistema) + centenas(usuario)) * 100);
}

// The times are counted at every tick of the system's clock.
const std::chrono::nanoseconds paso_del_tiempo_de_procesador = std::chrono::microseconds(15625);

// Newer than the headers of some toolchains; the values are the system's.
#if !defined(FILE_ATTRIBUTE_RECALL_ON_OPEN)
#define FILE_ATTRIBUTE_RECALL_ON_OPEN 0x00040000
#endif
#if !defined(FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS)
#define FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS 0x00400000
#endif

EntradaDeListado clase_de_entrada(unsigned long atributos, unsigned long etiqueta)
{
    const bool reparse = (atributos & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((atributos & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return reparse && (etiqueta == IO_REPARSE_TAG_SYMLINK || etiqueta == IO_REPARSE_TAG_MOUNT_POINT)
                   ? EntradaDeListado::saltar
                   : EntradaDeListado::entrar;
    if ((atributos & (FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS | FILE_ATTRIBUTE_RECALL_ON_OPEN)) != 0)
        return EntradaDeListado::solo_en_la_nube;
    return EntradaDeListado::archivo;
}

// A process's handles are bounded by memory, not by a count to raise.
std::size_t archivos_abiertos_permitidos() { return std::size_t(1) << 14; }

Descriptor abrir_para_leer(const std::string& ruta)
{
    // Shared for everything, so that another program holding the file open neither blocks the
    // pass nor is blocked by it.
    // Overlapped, so that the pieces of a large file that several threads read at once are not
    // queued one behind the other on the handle.
    const HANDLE h = ::CreateFileW(ruta_larga(ruta).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    return Descriptor(h);
}

Ilegible ilegible_por_error(unsigned long error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
        return Ilegible::sin_permiso;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Ilegible::en_uso;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Ilegible::desaparecido;
    case ERROR_TOO_MANY_OPEN_FILES:
        return Ilegible::demasiados_abiertos;
    default:
        return Ilegible::no_se_pudo_abrir;
    }
}

Ilegible motivo_de_apertura_fallida(const std::string& ruta)
{
    const DWORD error = ::GetLastError();
    if (error == ERROR_CANT_RESOLVE_FILENAME)
        return Ilegible::enlace_roto;
    // A name that is still there but leads nowhere is a dangling link, not a lost file.
    if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
        ::GetFileAttributesW(ruta_larga(ruta).c_str()) != INVALID_FILE_ATTRIBUTES)
        return Ilegible::enlace_roto;
    return ilegible_por_error(error);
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
    // One event per thread: a read on an overlapped handle is waited for on it, not on the handle,
    // which another thread's read may signal. A synchronous handle completes at once.
    struct Evento {
        HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~Evento() { ::CloseHandle(h); }
    };
    thread_local const Evento evento;
    OVERLAPPED en{};
    en.Offset = static_cast<DWORD>(desplazamiento);
    en.OffsetHigh = static_cast<DWORD>(desplazamiento >> 32);
    en.hEvent = evento.h;
    DWORD leidos = 0;
    const DWORD pedir = static_cast<DWORD>(largo < (DWORD(1) << 30) ? largo : (DWORD(1) << 30));
    if (::ReadFile(archivo, destino, pedir, &leidos, &en))
        return leidos;
    DWORD error = ::GetLastError();
    if (error == ERROR_IO_PENDING) {
        if (::GetOverlappedResult(archivo, &en, &leidos, TRUE))
            return leidos;
        error = ::GetLastError();
    }
    if (error == ERROR_HANDLE_EOF)
        return 0;
    errno = EIO;
    return -1;
}

std::unique_ptr<LectorPorLotes> crear_lector_por_lotes(bool, const OperacionesDelSistema&)
{
    // Not built for Windows yet: every file is read the ordinary way.
    return nullptr;
}
