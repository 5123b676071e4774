// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "escritura/reescritura.h"

#include "escritura/diario.h"
#include "escritura/nombre_temporal.h"
#include "escritura/pasos_de_reescritura.h"
#include "sistema_archivos_win32.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <aclapi.h>

namespace {

constexpr DWORD compartir_todo = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Sets the end of `archivo` at `tamano`, which reserves the space when it grows.
bool fijar_tamano(HANDLE archivo, std::uint64_t tamano)
{
    FILE_END_OF_FILE_INFO fin;
    fin.EndOfFile.QuadPart = static_cast<LONGLONG>(tamano);
    return ::SetFileInformationByHandle(archivo, FileEndOfFileInfo, &fin, sizeof fin) != 0;
}

// The calls the common steps of a rewrite make here.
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
    static DesenlaceDelPaso reservar(HANDLE archivo, std::uint64_t, std::uint64_t tamano, const OperacionesEscritura&)
    {
        return fijar_tamano(archivo, tamano) ? DesenlaceDelPaso{} : DesenlaceDelPaso::fallido(ultimo_error());
    }
    static bool fijar_tamano(HANDLE archivo, std::uint64_t tamano) { return ::fijar_tamano(archivo, tamano); }
    static DesenlaceDelPaso sincronizar(HANDLE archivo, const OperacionesEscritura& operaciones)
    {
        return operaciones.sincronizar(archivo) == 0 ? DesenlaceDelPaso{} : DesenlaceDelPaso::fallido(ultimo_error());
    }
    static void cerrar_hecho(Descriptor&, const OperacionesEscritura&) {}
    // The new content is written as bytes, the kept stretches too, through the system's cache.
    static constexpr bool escribe_sin_cache = false;
    static constexpr bool copia_entre_archivos = false;
};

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
    DesenlaceDelPaso nombrar(const OperacionesEscritura& operaciones)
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
    DesenlaceDelPaso quitar(const OperacionesEscritura&)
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

// The folder that holds `ruta` (long form, no trailing separator).
std::wstring carpeta_de(const std::wstring& ruta) { return ruta.substr(0, ruta.find_last_of(L'\\')); }

// Overwrites the file where it is, for a file with several names, which a new file put in its
// place would part from its other names.
Desenlace reescribir_en_sitio(const std::wstring& destino, HANDLE origen, const EstadoArchivo& estado,
                              const ContenidoNuevo& nuevo, const OperacionesEscritura& operaciones)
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
                const OperacionesEscritura& operaciones_)
        : Aparte(operaciones_), destino(std::move(destino_)), origen(std::move(origen_)), estado(estado_),
          atributos(atributos_), temporal(carpeta_de(destino))
    {
    }
    ManejoNativo nuevo() const override { return temporal.archivo.get(); }
    Desenlace colocar() override;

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
                                            const OperacionesEscritura& operaciones)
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

Desenlace NuevoAparte::colocar()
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
    const bool se_puede_quitar = con_esperas([this] {
        const HANDLE prueba = ::CreateFileW(destino.c_str(), DELETE, compartir_todo, nullptr, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (prueba == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(prueba);
        return true;
    });
    if (!se_puede_quitar)
        return reescritura_por_error(::GetLastError());
    // The old file is set aside under a name of its own, so that what was replaced can be told:
    // it must be the file that was searched, as it was then.
    const std::wstring respaldo = temporal.ruta + L".viejo";
    Colocacion colocado = Colocacion::rechazada;
    // Tried again only while the destination is untouched.
    con_esperas([&] {
        colocado = operaciones.colocar(temporal.ruta, destino, respaldo);
        return colocado != Colocacion::rechazada;
    });
    if (colocado == Colocacion::rechazada || colocado == Colocacion::sin_destino) {
        const DWORD error = ::GetLastError();
        temporal.conservar = colocado == Colocacion::sin_destino;
        return reescritura_por_error(error);
    }
    temporal.conservar = true;
    conservar_atributos(destino, atributos);
    if (colocado == Colocacion::sin_respaldo)
        return Desenlace::hecha;
    {
        const Descriptor apartado(::CreateFileW(respaldo.c_str(), GENERIC_READ, compartir_todo, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
        const std::optional<EstadoArchivo> viejo = apartado ? estado_de(apartado.get()) : std::nullopt;
        if (viejo && viejo->identidad == estado.identidad) {
            ::DeleteFileW(respaldo.c_str());
            return Desenlace::hecha;
        }
    }
    // Another program put a file in the destination's place meanwhile: it goes back there, and the
    // new content, made from the file that was searched, goes.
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

} // namespace

const OperacionesEscritura& operaciones_del_sistema()
{
    static const OperacionesEscritura reales = [] {
        OperacionesEscritura o;
        o.escribir = [](ManejoNativo archivo, const void* datos, std::size_t largo) -> std::int64_t {
            DWORD escritos = 0;
            const DWORD pedir = static_cast<DWORD>(largo < (DWORD(1) << 30) ? largo : (DWORD(1) << 30));
            if (!::WriteFile(archivo, datos, pedir, &escritos, nullptr))
                return -1;
            return escritos;
        };
        o.sincronizar = [](ManejoNativo archivo) { return ::FlushFileBuffers(archivo) ? 0 : -1; };
        o.colocar = [](const std::wstring& temporal, const std::wstring& destino, const std::wstring& respaldo) {
            const DWORD atributos = ::GetFileAttributesW(destino.c_str());
            // ReplaceFile keeps the destination's attributes and security descriptor.
            if (::ReplaceFileW(destino.c_str(), temporal.c_str(), respaldo.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                               nullptr, nullptr))
                return Colocacion::con_respaldo;
            const DWORD error = ::GetLastError();
            if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
                // The old file is already aside and the new one still has its temporary name: it
                // must get to the destination, or the old one back, or the new one stay where it is.
                if (::MoveFileExW(temporal.c_str(), destino.c_str(), MOVEFILE_WRITE_THROUGH))
                    return Colocacion::con_respaldo;
                const bool devuelto = ::MoveFileExW(respaldo.c_str(), destino.c_str(), MOVEFILE_WRITE_THROUGH);
                ::SetLastError(error);
                return devuelto ? Colocacion::rechazada : Colocacion::sin_destino;
            }
            // Only a file system that cannot replace at all gets a plain move, with the old file's
            // attributes given to the new one first; anything else leaves the destination alone.
            if ((error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) ||
                atributos == INVALID_FILE_ATTRIBUTES) {
                ::SetLastError(error);
                return Colocacion::rechazada;
            }
            ::SetFileAttributesW(temporal.c_str(), atributos);
            return ::MoveFileExW(temporal.c_str(), destino.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                       ? Colocacion::sin_respaldo
                       : Colocacion::rechazada;
        };
        return o;
    }();
    return reales;
}

ReescrituraPreparada preparar_reescritura(const std::filesystem::path& ruta, const IdentidadArchivo& esperado,
                                          const ContenidoNuevo& nuevo, const OperacionesEscritura& operaciones,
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

Restauracion restaurar_desde_diario(const std::filesystem::path& ruta, const OperacionesEscritura& operaciones)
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

bool quitar_temporal_abandonado(const std::filesystem::path& ruta, const OperacionesEscritura&)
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

// Windows puts a file in place with ReplaceFile or a move written through: there is no folder to
// flush after it.
struct CarpetasCambiadas::Datos {};
CarpetasCambiadas::CarpetasCambiadas(OperacionesEscritura&, Repartir) {}
CarpetasCambiadas::~CarpetasCambiadas() = default;
void CarpetasCambiadas::volcar() {}
