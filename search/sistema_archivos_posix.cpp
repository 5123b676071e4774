// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sistema_archivos.h"

#include "descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

bool Descriptor::cerrar() noexcept
{
    if (valor == manejo_nulo)
        return true;
    return ::close(std::exchange(valor, manejo_nulo)) == 0;
}

namespace {

#if defined(__linux__)
// The processors of this process's affinity mask; 0 when it cannot be read.
unsigned procesadores_de_afinidad()
{
    // A mask as large as the machine may have processors, grown when the kernel's is larger.
    for (std::size_t cuantos = 1024; cuantos <= (std::size_t(1) << 20); cuantos *= 2) {
        cpu_set_t* mascara = CPU_ALLOC(cuantos);
        if (mascara == nullptr)
            return 0;
        const std::size_t largo = CPU_ALLOC_SIZE(cuantos);
        CPU_ZERO_S(largo, mascara);
        const int hecho = ::sched_getaffinity(0, largo, mascara);
        const int n = hecho == 0 ? CPU_COUNT_S(largo, mascara) : 0;
        CPU_FREE(mascara);
        if (hecho == 0)
            return static_cast<unsigned>(n);
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

// The processors' worth of time the control group of this process may use, as its CPU limit
// says (cgroup v2's cpu.max, or v1's CFS quota); 0 when it sets none.
unsigned procesadores_de_cgroup()
{
    std::ifstream propio("/proc/self/cgroup");
    std::string linea;
    while (std::getline(propio, linea)) {
        // "0::/path" in v2; "N:cpu,cpuacct:/path" in v1.
        const std::size_t primero = linea.find(':'), segundo = linea.find(':', primero + 1);
        if (primero == std::string::npos || segundo == std::string::npos)
            continue;
        const std::string controladores = linea.substr(primero + 1, segundo - primero - 1);
        const std::string camino = linea.substr(segundo + 1);
        double cuota = -1, periodo = 0;
        if (controladores.empty()) {
            std::ifstream maximo("/sys/fs/cgroup" + camino + "/cpu.max");
            std::string primera;
            if (maximo >> primera >> periodo && primera != "max")
                cuota = std::stod(primera);
        } else if (("," + controladores + ",").find(",cpu,") != std::string::npos) {
            for (const std::string raiz : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                std::ifstream q(raiz + camino + "/cpu.cfs_quota_us"), p(raiz + camino + "/cpu.cfs_period_us");
                if (q >> cuota && p >> periodo)
                    break;
                cuota = -1;
            }
        }
        if (cuota > 0 && periodo > 0)
            return static_cast<unsigned>(std::max(1.0, std::ceil(cuota / periodo)));
    }
    return 0;
}
#endif

} // namespace

bool carpeta_del_sistema(const std::filesystem::path& carpeta)
{
    std::error_code e;
    const std::filesystem::path real = std::filesystem::canonical(carpeta, e);
    if (e)
        return false;
    if (real == "/")
        return true;
    // Where the system keeps its programs, libraries and settings, and the kernel's own views.
    // Not /var, /srv, /opt or /home: a web server's pages and people's files live there.
    static const char* const del_sistema[] = {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64",
                                              "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr"};
    const std::string ruta = real.string();
    for (const std::string_view raiz : del_sistema)
        if (ruta.starts_with(raiz) && (ruta.size() == raiz.size() || ruta[raiz.size()] == '/'))
            return true;
    return false;
}

// Asked at every pass: a few small reads, and the process may be moved meanwhile.
unsigned procesadores_del_proceso()
{
    unsigned n = 0;
#if defined(__linux__)
    n = procesadores_de_afinidad();
    if (const unsigned limite = procesadores_de_cgroup(); limite != 0 && (n == 0 || limite < n))
        n = limite;
#endif
    return n != 0 ? n : std::max(1u, std::thread::hardware_concurrency());
}

std::chrono::nanoseconds tiempo_de_procesador()
{
    struct timespec t;
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0)
        return {};
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

const std::chrono::nanoseconds paso_del_tiempo_de_procesador = std::chrono::microseconds(1);

void preparar_memoria_para_hilos()
{
#if defined(__GLIBC__)
    // A thread's heap starts writable this far; its pages are only taken when written. Setting it
    // also fixes the size above which a block is mapped on its own, which glibc otherwise raises
    // as large blocks come and go: it is set where that rise ends, as for a pass that reads large
    // files after its first (mapped afresh each time, their buffers search a tenth slower).
    static const bool hecho = ::mallopt(M_TOP_PAD, 16 << 20) != 0 && ::mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0;
    (void)hecho;
#endif
}

std::size_t archivos_abiertos_permitidos()
{
    // The soft limit is often 1,024 for compatibility with select(2), which nothing here uses.
    static const std::size_t permitidos = [] {
        struct rlimit limite;
        if (::getrlimit(RLIMIT_NOFILE, &limite) != 0)
            return std::size_t(256);
        if (limite.rlim_cur < limite.rlim_max) {
            struct rlimit mas = limite;
            mas.rlim_cur = limite.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &mas) == 0)
                limite = mas;
        }
        return limite.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : static_cast<std::size_t>(limite.rlim_cur);
    }();
    return permitidos;
}

Descriptor abrir_para_leer(const std::string& ruta)
{
    // Non-blocking, so that a FIFO put in a file's place after the listing cannot hold the pass.
    return abrir_ruta(ruta, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::filesystem::path ruta_del_sistema(const std::string& ruta) { return ruta; }

bool mismo_nombre(std::string_view nombre, std::string_view otro) { return nombre == otro; }

bool nombre_termina_en(std::string_view nombre, std::string_view final) { return nombre.ends_with(final); }

IdentidadArchivo identidad_de(const struct stat& estado)
{
    return {static_cast<std::uint64_t>(estado.st_dev), static_cast<std::uint64_t>(estado.st_ino),
            static_cast<std::uint64_t>(estado.st_size), static_cast<std::int64_t>(estado.st_mtim.tv_sec),
            static_cast<std::int64_t>(estado.st_mtim.tv_nsec)};
}

Ilegible ilegible_por_error(unsigned long error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return Ilegible::sin_permiso;
    case ENOENT:
    case ENOTDIR:
        return Ilegible::desaparecido;
    case EMFILE:
    case ENFILE:
        return Ilegible::demasiados_abiertos;
    default:
        return Ilegible::no_se_pudo_abrir;
    }
}

Desenlace reescritura_por_error(unsigned long error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return Desenlace::disco_lleno;
    case EROFS:
        return Desenlace::solo_lectura;
    case ENOMEM:
        return Desenlace::memoria_insuficiente;
    default:
        return reescritura_por_ilegible(ilegible_por_error(error));
    }
}

unsigned long ultimo_error_del_sistema() { return static_cast<unsigned long>(errno); }

Ilegible motivo_de_apertura_fallida(const std::string& ruta)
{
    const int error = errno;
    if (error == ELOOP)
        return Ilegible::enlace_roto;
    // A name that is still there but leads nowhere is a dangling link, not a lost file.
    struct stat propio;
    if ((error == ENOENT || error == ENOTDIR) && ::fstatat(AT_FDCWD, ruta.c_str(), &propio, AT_SYMLINK_NOFOLLOW) == 0)
        return Ilegible::enlace_roto;
    return ilegible_por_error(static_cast<unsigned long>(error));
}

std::optional<EstadoArchivo> estado_de(ManejoNativo archivo)
{
    struct stat estado;
    if (::fstat(archivo, &estado) != 0)
        return std::nullopt;
    EstadoArchivo e;
    e.regular = S_ISREG(estado.st_mode);
    e.identidad = identidad_de(estado);
    e.enlaces = static_cast<std::uint64_t>(estado.st_nlink);
    return e;
}

std::int64_t leer_en(ManejoNativo archivo, char* destino, std::size_t largo, std::uint64_t desplazamiento)
{
    for (;;) {
        const ssize_t n = ::pread(archivo, destino, largo, static_cast<off_t>(desplazamiento));
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

#if !defined(__linux__)
std::unique_ptr<LectorPorLotes> crear_lector_por_lotes(bool, const OperacionesDelSistema&)
{
    // Only Linux has io_uring: elsewhere every file is read the ordinary way.
    return nullptr;
}
#endif
