// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Windows only: preparing a rewrite (the file at the end of its links, checked, its new content
// written into a new file beside it) and putting the new file in the old one's place by
// ReplaceFile, the old one set aside until it is known to be the file searched.

#include "escritura/reescritura.h"

#include "escritura/escritura_del_contenido.h"
#include "escritura/nombre_temporal.h"
#include "escritura/sistema_de_reescritura_win32.h"
#include "escritura/sobrescritura_en_sitio.h"
#include "sistema_archivos_win32.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// A file this rewrite creates beside the destination, removed when the guard goes unless it was
// put in the destination's place or must be kept. Only a file it created itself is ever removed.
// Its attributes are plain ones: whatever it ends as is what the user's file becomes. A journal
// (diario.h) is one made for the file named `de_archivo`, named after it once it is whole; no
// other program may open it while the guard lives.
class Temporal {
public:
    explicit Temporal(const std::wstring& directorio_, std::string de_archivo_ = {})
        : directorio(directorio_), de_archivo(std::move(de_archivo_))
    {
        ruta = directorio + L"\\" + utf16_de(nombre_temporal());
        archivo = Descriptor(::CreateFileW(ruta.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        creado = static_cast<bool>(archivo);
    }
    Temporal(const Temporal&) = delete;
    Temporal& operator=(const Temporal&) = delete;
    ~Temporal()
    {
        if (!creado || conservar)
            return;
        // Marked for removal through its own handle, so that it goes as it is closed: nobody can
        // open a journal between the two.
        FILE_DISPOSITION_INFO quitar{TRUE};
        const bool marcado =
            archivo && ::SetFileInformationByHandle(archivo.get(), FileDispositionInfo, &quitar, sizeof quitar);
        archivo = Descriptor();
        if (!marcado)
            ::DeleteFileW(ruta.c_str());
    }

    // Gives a journal its name through its own handle, the first of its file's journal names that
    // is free (a name taken by a file of someone else's is never taken over), and flushes the
    // file: NTFS logs a rename, but writes its log lazily, and the name must be on the device
    // before the first byte of the file is overwritten.
    DesenlaceDelPaso nombrar(const OperacionesDelSistema& operaciones)
    {
        for (unsigned intento = 0;; ++intento) {
            const std::wstring destino = directorio + L"\\" + utf16_de(nombre_de_diario(de_archivo, intento));
            std::vector<char> memoria(sizeof(FILE_RENAME_INFO) + destino.size() * sizeof(wchar_t));
            auto* info = reinterpret_cast<FILE_RENAME_INFO*>(memoria.data());
            info->ReplaceIfExists = FALSE;
            info->RootDirectory = nullptr;
            info->FileNameLength = static_cast<DWORD>(destino.size() * sizeof(wchar_t));
            std::copy(destino.begin(), destino.end(), info->FileName);
            if (::SetFileInformationByHandle(archivo.get(), FileRenameInfo, info, static_cast<DWORD>(memoria.size()))) {
                ruta = destino;
                return SistemaWin32::sincronizar(archivo.get(), operaciones);
            }
            const DWORD error = ::GetLastError();
            if ((error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) ||
                intento + 1 == intentos_de_nombre_de_diario)
                return DesenlaceDelPaso::fallido(static_cast<int>(error));
        }
    }
    // Removes the file now, as its handle closes.
    DesenlaceDelPaso quitar(const OperacionesDelSistema&)
    {
        FILE_DISPOSITION_INFO quitar{TRUE};
        if (!::SetFileInformationByHandle(archivo.get(), FileDispositionInfo, &quitar, sizeof quitar))
            return DesenlaceDelPaso::fallido(static_cast<int>(::GetLastError()));
        conservar = true;
        archivo = Descriptor();
        return {};
    }
    // Kept when the guard goes: the only whole copy of a file's old bytes.
    void guardar() { conservar = true; }

    std::wstring directorio;
    std::wstring ruta;
    Descriptor archivo;
    // Put in place, or the only copy left of the content.
    bool conservar = false;

private:
    std::string de_archivo;
    bool creado = false;
};

// Overwrites the file where it is, for a file with several names, which a new file put in its
// place would part from its other names.
Desenlace reescribir_en_sitio(const std::wstring& destino, HANDLE origen, const EstadoArchivo& estado,
                              const ContenidoNuevo& nuevo, const OperacionesDelSistema& operaciones)
{
    Descriptor d(::CreateFileW(destino.c_str(), GENERIC_WRITE, compartir_todo, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!d)
        return reescritura_por_error(::GetLastError());
    const std::wstring carpeta = carpeta_de(destino);
    const std::string nombre = ruta_de(destino.substr(carpeta.size() + 1));
    return pasos_de_reescritura::sobrescribir_en_sitio<SistemaWin32>(
        d, origen, estado.identidad, nuevo, operaciones, [&carpeta, &nombre] { return Temporal(carpeta, nombre); });
}

// The new file beside the destination, and the file searched, held open to be checked again
// before the new one takes its place.
struct NuevoAparte final : ReescrituraPreparada::Aparte {
    NuevoAparte(std::wstring destino_, Descriptor origen_, const EstadoArchivo& estado_, DWORD atributos_,
                const OperacionesDelSistema& operaciones_)
        : Aparte(operaciones_), destino(std::move(destino_)), origen(std::move(origen_)), estado(estado_),
          atributos(atributos_), temporal(carpeta_de(destino))
    {
    }
    ManejoNativo nuevo() const override { return temporal.archivo.get(); }
    Desenlace sustituir() override;

    std::wstring destino;
    Descriptor origen;
    EstadoArchivo estado;
    // The old file's attributes.
    DWORD atributos;
    Temporal temporal;
};

// Writes the new content into a new file beside the destination; the old bytes stay until it is
// put in place, and on any failure.
ReescrituraPreparada preparar_por_reemplazo(std::wstring destino, Descriptor origen, const EstadoArchivo& estado,
                                            DWORD atributos, const ContenidoNuevo& nuevo,
                                            const OperacionesDelSistema& operaciones)
{
    auto aparte =
        std::make_unique<NuevoAparte>(std::move(destino), std::move(origen), estado, atributos, operaciones);
    Temporal& temporal = aparte->temporal;
    if (!temporal.archivo)
        return ReescrituraPreparada(SistemaWin32::por_error_al_crear(static_cast<int>(::GetLastError())));
    if (const std::optional<Desenlace> fin = pasos_de_reescritura::escribir_nuevo<SistemaWin32>(
            temporal.archivo.get(), aparte->origen.get(), nuevo, operaciones))
        return ReescrituraPreparada(*fin);
    return ReescrituraPreparada(std::move(aparte));
}

// An antivirus or the search indexer often holds a file for a moment: what meets a file held so
// tries again, a few times within about a second, before the file is told as held. The file is
// known not to be read-only, so a refused access is such a hold too.
constexpr DWORD esperas_por_retenido_ms[] = {50, 100, 150, 250, 450};

bool retenido(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// Calls `intento` until it gives true or fails otherwise than on a held file, waiting between the
// tries: its last answer.
template <class Intento>
bool con_esperas(const Intento& intento)
{
    for (const DWORD espera : esperas_por_retenido_ms) {
        if (intento())
            return true;
        if (!retenido(::GetLastError()))
            return false;
        ::Sleep(espera);
    }
    return intento();
}

// What the user sees of a file and ReplaceFile may not carry over on every system (Wine drops the
// hidden one): the old file's, given to the file now in its place. ReplaceFile itself keeps the
// old file's security, creation time, short name, object identifier and named streams (a
// download's Zone.Identifier among them).
constexpr DWORD atributos_conservados =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

void conservar_atributos(const std::wstring& destino, DWORD viejos)
{
    const DWORD ahora = ::GetFileAttributesW(destino.c_str());
    if (ahora == INVALID_FILE_ATTRIBUTES || (ahora & atributos_conservados) == (viejos & atributos_conservados))
        return;
    const DWORD nuevos = (ahora & ~atributos_conservados & ~FILE_ATTRIBUTE_NORMAL) | (viejos & atributos_conservados);
    ::SetFileAttributesW(destino.c_str(), nuevos != 0 ? nuevos : FILE_ATTRIBUTE_NORMAL);
}

// Whether the file at `destino` may be removed, once any program that holds it for a moment lets
// it go: false with the system's error set.
bool se_puede_quitar(const std::wstring& destino)
{
    return con_esperas([&destino] {
        const HANDLE prueba = ::CreateFileW(destino.c_str(), DELETE, compartir_todo, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (prueba == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(prueba);
        return true;
    });
}

// Once the new file took the place of `destino`, the old one set aside at `respaldo`: it must be
// the file that was searched (`buscado`), as it was then, and it goes; anything else that another
// program put there meanwhile goes back.
Desenlace tras_colocar(const std::wstring& destino, const std::wstring& respaldo, const IdentidadArchivo& buscado)
{
    {
        const Descriptor apartado(::CreateFileW(respaldo.c_str(), GENERIC_READ, compartir_todo, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
        const std::optional<EstadoArchivo> viejo = apartado ? estado_de(apartado.get()) : std::nullopt;
        if (viejo && viejo->identidad == buscado) {
            ::DeleteFileW(respaldo.c_str());
            return Desenlace::hecha;
        }
    }
    // The new content, made from the file that was searched, goes.
    if (::ReplaceFileW(destino.c_str(), respaldo.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) ||
        ::MoveFileExW(respaldo.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return Desenlace::archivo_cambiado;
    // It cannot go back: it goes where the user finds it, not to be taken for a leftover.
    const std::wstring carpeta = carpeta_de(destino);
    ::MoveFileExW(respaldo.c_str(),
                  (carpeta + L"\\" + utf16_de(nombre_apartado(ruta_de(destino.substr(carpeta.size() + 1))))).c_str(),
                  MOVEFILE_WRITE_THROUGH);
    return Desenlace::archivo_cambiado_y_apartado;
}

Desenlace NuevoAparte::sustituir()
{
    if (!temporal.archivo.cerrar())
        return reescritura_por_error(::GetLastError());
    // Written by another program while the new content was made: its bytes are not ours to replace.
    const std::optional<EstadoArchivo> ahora = estado_de(origen.get());
    if (!ahora || ahora->identidad != estado.identidad)
        return Desenlace::archivo_cambiado;
    origen.cerrar();
    // A program that holds the file and does not let it be removed makes ReplaceFile fail half way
    // on some systems, with a stray file of its own left behind: asked first.
    if (!se_puede_quitar(destino))
        return reescritura_por_error(::GetLastError());
    // The old file is set aside under a name of its own, so that what was replaced can be told:
    // it must be the file that was searched, as it was then.
    const std::wstring respaldo = temporal.ruta + L".viejo";
    Sustitucion sustituido = Sustitucion::rechazada;
    // Tried again only while the destination is untouched.
    con_esperas([&] {
        sustituido = operaciones.sustituir(temporal.ruta, destino, respaldo);
        return sustituido != Sustitucion::rechazada;
    });
    if (sustituido == Sustitucion::rechazada || sustituido == Sustitucion::sin_destino) {
        const DWORD error = ::GetLastError();
        temporal.conservar = sustituido == Sustitucion::sin_destino;
        return reescritura_por_error(error);
    }
    temporal.conservar = true;
    conservar_atributos(destino, atributos);
    if (sustituido == Sustitucion::sin_respaldo)
        return Desenlace::hecha;
    return tras_colocar(destino, respaldo, estado.identidad);
}

} // namespace

ReescrituraPreparada preparar_reescritura(const std::filesystem::path& ruta, const IdentidadArchivo& esperado,
                                          const ContenidoNuevo& nuevo, const OperacionesDelSistema& operaciones,
                                          bool solo_aparte)
{
    using P = ReescrituraPreparada;
    const std::wstring larga = ruta_larga(ruta.wstring());
    // Opened through any link: the link stays as it is, the file it leads to gets the new content.
    Descriptor origen(::CreateFileW(larga.c_str(), GENERIC_READ, compartir_todo, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!origen)
        return P(reescritura_por_error(::GetLastError()));
    const std::optional<EstadoArchivo> estado = estado_de(origen.get());
    if (!estado)
        return P(reescritura_por_error(::GetLastError()));
    if (!estado->regular || estado->identidad != esperado)
        return P(Desenlace::archivo_cambiado);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(origen.get(), &info))
        return P(reescritura_por_error(::GetLastError()));
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return P(Desenlace::solo_lectura);
    // Where the file really is, after every link.
    std::wstring destino(32768, L'\0');
    const DWORD largo = ::GetFinalPathNameByHandleW(origen.get(), destino.data(), static_cast<DWORD>(destino.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (largo > 0 && largo < destino.size()) {
        destino.resize(largo);
        if (!destino.starts_with(L"\\\\?\\"))
            destino = L"\\\\?\\" + destino;
    } else if (const DWORD propios = ::GetFileAttributesW(larga.c_str());
               propios != INVALID_FILE_ATTRIBUTES && (propios & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        // Some systems cannot tell a long path back (Wine); a name that is no link is the file.
        destino = larga;
    } else {
        return P(reescritura_por_error(::GetLastError()));
    }

    if (estado->enlaces > 1)
        return P(solo_aparte ? Desenlace::no_pedida
                             : reescribir_en_sitio(destino, origen.get(), *estado, nuevo, operaciones));
    return preparar_por_reemplazo(std::move(destino), std::move(origen), *estado, info.dwFileAttributes, nuevo,
                                  operaciones);
}
