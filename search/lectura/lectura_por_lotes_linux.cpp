// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

// Linux only: the batched reader (sistema_archivos.h) through io_uring, set up and entered
// through the operations it is given, which tests make fail as an old kernel, a sysctl, a sandbox
// or a short moment of memory would.

#include "operaciones_del_sistema.h"
#include "sistema_archivos.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

namespace {

// A batch is entered into the kernel twice: once to open its files, once to read and close
// them. With the state asked for in between, that is one call per file and two per 16 files,
// instead of four calls per file. Each thread holds room for a whole batch, which its files
// fill a page at a time: 16 files, not more, keep that room at 2 MiB, and many threads that many
// times, at the same speed.
constexpr unsigned archivos_por_lote = 16;
// Most text files are smaller; a larger one is handed over open and read the ordinary way.
constexpr std::size_t bytes_por_archivo = std::size_t(128) << 10;
// A read of a page-cache file that an error stops has read whole pages: a multiple of the
// smallest page any system has, whatever its own.
constexpr int borde_de_pagina = 4096;

enum Operacion : std::uint64_t { op_abrir, op_leer, op_cerrar, op_final };

std::uint64_t etiqueta(std::size_t indice, Operacion o) { return (std::uint64_t(indice) << 2) | o; }

// The descriptors the ring opens are out of ThreadSanitizer's sight, which takes this reader's use
// of a number for a race with the thread that used and closed it before. Every use this reader
// makes of one is one of these three, which tests/tsan.supp names; a large file is handed over as
// a duplicate, which ThreadSanitizer sees made, so that whoever closes it later is in plain sight.
[[gnu::noinline]] std::optional<EstadoArchivo> estado_de_descriptor_del_anillo(int d) { return estado_de(d); }
[[gnu::noinline]] void cerrar_descriptor_del_anillo(int d) { ::close(d); }
[[gnu::noinline]] Descriptor duplicar_descriptor_del_anillo(int d)
{
    Descriptor copia(::fcntl(d, F_DUPFD_CLOEXEC, 0));
    ::close(d);
    return copia;
}

class LectorIoUring final : public LectorPorLotes {
public:
    static std::unique_ptr<LectorPorLotes> crear(bool sin_estado, const OperacionesDelSistema& operaciones)
    {
        std::unique_ptr<LectorIoUring> lector(new LectorIoUring(operaciones));
        if (operaciones.iniciar_io_uring(4 * archivos_por_lote, &lector->anillo, 0) < 0)
            return nullptr;
        lector->iniciado = true;
        if (!lector->admite({IORING_OP_OPENAT, IORING_OP_READ, IORING_OP_CLOSE}))
            return nullptr;
        // Opened into the ring's own table of files, not the process's: every thread's opens
        // and closes otherwise wait on the one lock of that table, which on many cores costs
        // more than the reading. Such a file can be read but not stated: how it is found whole is
        // told at `leer_directo`.
        lector->directo = sin_estado && io_uring_register_files_sparse(&lector->anillo, archivos_por_lote) == 0;
        // The buffers are not registered: that would pin them against the user's locked-memory
        // limit, which every program of the user shares, and measured no faster.
        return lector;
    }

    ~LectorIoUring() override
    {
        if (iniciado)
            io_uring_queue_exit(&anillo);
    }

    std::size_t capacidad() const override { return archivos_por_lote; }

    void leer(const std::vector<Pedido>& pedidos, std::vector<Lectura>& lecturas) override
    {
        const std::size_t n = pedidos.size();
        if (n > archivos_por_lote)
            throw std::invalid_argument("más archivos que los de un lote");
        lecturas.clear();
        if (averiado)
            return;
        if (directo) {
            leer_directo(pedidos, lecturas);
            return;
        }
        if (!abrir(pedidos))
            return;
        lecturas.resize(n);
        if (!completar(pedir_lecturas(lecturas))) {
            // Large files stay handed over; the small ones go the ordinary way.
            cerrar_los_no_enviados();
            for (Lectura& l : lecturas)
                if (!l.abierto)
                    l = Lectura();
            return;
        }
        for (std::size_t k = 0; k < n; ++k) {
            Lectura& l = lecturas[k];
            if (!l.estado.regular || l.abierto || resultado_lectura[k] < 0)
                continue;
            const auto leidos = static_cast<std::uint64_t>(resultado_lectura[k]);
            if (leidos != l.estado.identidad.tamano)
                continue;
            l.completa = true;
            l.contenido = std::string_view(memoria.get() + k * bytes_por_archivo, static_cast<std::size_t>(leidos));
        }
    }

private:
    explicit LectorIoUring(const OperacionesDelSistema& operaciones)
        : operaciones(operaciones), memoria(new char[archivos_por_lote * bytes_por_archivo])
    {
    }

    // Each file opened into slot `k` of the ring's table, read, and closed, in one submission. A
    // read that ends before the file's room is full has found its end on a file system that says
    // so (`lectura_corta_es_el_final`), unless it stopped at a page's edge, where a read error
    // stops it too; elsewhere (/proc, a FUSE mount), the file is read once more from where the
    // first read stopped, and is whole when that second read finds its end. A file that fills its
    // room, or fails any step, is left to the ordinary reading, and so is one that reads as empty,
    // as a pipe put in a file's place since the listing, with nothing written to it yet, would.
    // Opened without blocking, nothing of another kind can make a read wait.
    void leer_directo(const std::vector<Pedido>& pedidos, std::vector<Lectura>& lecturas)
    {
        const std::size_t n = pedidos.size();
        unsigned operaciones_pedidas = 0;
        for (std::size_t k = 0; k < n; ++k) {
            abiertos[k] = -1;
            resultado_lectura[k] = -1;
            resultado_final[k] = -1;
            io_uring_prep_openat_direct(pedir(), AT_FDCWD, pedidos[k].ruta->c_str(),
                                        O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0, static_cast<unsigned>(k));
            io_uring_sqe_set_data64(ultimo, etiqueta(k, op_abrir));
            ultimo->flags |= IOSQE_IO_LINK;
            // From the file's own position (-1): a second read starts where the first ended.
            io_uring_prep_read(pedir(), static_cast<int>(k), memoria.get() + k * bytes_por_archivo, bytes_por_archivo,
                               static_cast<__u64>(-1));
            io_uring_sqe_set_data64(ultimo, etiqueta(k, op_leer));
            // The close comes after the reads, whatever they gave.
            ultimo->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
            operaciones_pedidas += 3;
            if (!pedidos[k].lectura_corta_es_el_final) {
                io_uring_prep_read(pedir(), static_cast<int>(k), &final_de[k], 1, static_cast<__u64>(-1));
                io_uring_sqe_set_data64(ultimo, etiqueta(k, op_final));
                ultimo->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
                ++operaciones_pedidas;
            }
            io_uring_prep_close_direct(pedir(), static_cast<unsigned>(k));
            io_uring_sqe_set_data64(ultimo, etiqueta(k, op_cerrar));
        }
        // A ring that fails here keeps what it opened in its own table, which goes with it.
        if (!completar(operaciones_pedidas))
            return;
        lecturas.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const int leidos = resultado_lectura[k];
            if (abiertos[k] < 0 || leidos <= 0 || static_cast<std::size_t>(leidos) >= bytes_por_archivo)
                continue;
            if (pedidos[k].lectura_corta_es_el_final ? leidos % borde_de_pagina == 0 : resultado_final[k] != 0)
                continue;
            Lectura& l = lecturas[k];
            // A name the walk listed as a regular file, opened without following a link.
            l.estado.regular = true;
            l.estado.identidad.tamano = static_cast<std::uint64_t>(leidos);
            l.completa = true;
            l.contenido = std::string_view(memoria.get() + k * bytes_por_archivo, static_cast<std::size_t>(leidos));
        }
    }

    // Opens every file of the batch. False when the ring failed: what is known to be open is then
    // closed, and the files are left to the ordinary reading.
    bool abrir(const std::vector<Pedido>& pedidos)
    {
        for (std::size_t k = 0; k < pedidos.size(); ++k) {
            abiertos[k] = -1;
            // Without following a link: a name the listing saw as a file cannot have become a
            // link to a device since. A link the walk kept is read the ordinary way.
            io_uring_prep_openat(pedir(), AT_FDCWD, pedidos[k].ruta->c_str(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0);
            io_uring_sqe_set_data64(ultimo, etiqueta(k, op_abrir));
        }
        if (completar(static_cast<unsigned>(pedidos.size())))
            return true;
        for (std::size_t k = 0; k < pedidos.size(); ++k)
            if (abiertos[k] >= 0)
                cerrar_descriptor_del_anillo(abiertos[k]);
        return false;
    }

    // Queues, for each open file, the read of a small regular file and the close, or hands a
    // large one over open, and says how many operations it queued. The state is asked for in
    // between, on each open file: io_uring hands every statx to a worker thread of its own, which
    // costs more than the call.
    unsigned pedir_lecturas(std::vector<Lectura>& lecturas)
    {
        unsigned pedidas = 0;
        cierres.clear();
        for (std::size_t k = 0; k < lecturas.size(); ++k) {
            if (abiertos[k] < 0)
                continue;
            const int d = abiertos[k];
            std::optional<EstadoArchivo> estado = estado_de_descriptor_del_anillo(d);
            if (estado && estado->regular && estado->identidad.tamano >= bytes_por_archivo) {
                // Without a duplicate, the file goes the ordinary way.
                if (Descriptor copia = duplicar_descriptor_del_anillo(d)) {
                    lecturas[k].estado = *estado;
                    lecturas[k].abierto = std::move(copia);
                }
                continue;
            }
            if (estado && estado->regular) {
                lecturas[k].estado = *estado;
                // As much as the ordinary reading reads: the size the file had when stated, or,
                // when that is 0, up to the end.
                const std::size_t tamano = static_cast<std::size_t>(estado->identidad.tamano);
                const unsigned pedir_bytes = static_cast<unsigned>(tamano > 0 ? tamano : bytes_por_archivo);
                resultado_lectura[k] = -1;
                io_uring_prep_read(pedir(), d, memoria.get() + k * bytes_por_archivo, pedir_bytes, 0);
                io_uring_sqe_set_data64(ultimo, etiqueta(k, op_leer));
                // Hard link: the close comes after the read, whatever the read gave.
                ultimo->flags |= IOSQE_IO_HARDLINK;
                ++pedidas;
            }
            io_uring_prep_close(pedir(), d);
            io_uring_sqe_set_data64(ultimo, etiqueta(k, op_cerrar));
            cierres.push_back({d, pedidas});
            ++pedidas;
        }
        return pedidas;
    }

    // After a failed step of closes: the ring takes its entries in the order they were queued, so
    // a close among the first `enviadas` is the ring's, done or still to come, and its number may
    // already belong to another thread's file. Only the closes it never took are this reader's.
    void cerrar_los_no_enviados()
    {
        for (const Cierre& c : cierres)
            if (c.posicion >= enviadas)
                cerrar_descriptor_del_anillo(c.descriptor);
    }

    // True when the kernel knows every one of `operaciones`: an old one may set up a ring and
    // still lack some.
    bool admite(std::initializer_list<int> operaciones)
    {
        io_uring_probe* prueba = io_uring_get_probe_ring(&anillo);
        bool si = prueba != nullptr;
        for (const int o : operaciones)
            si = si && io_uring_opcode_supported(prueba, o);
        io_uring_free_probe(prueba);
        return si;
    }

    // The next free entry: the ring holds four entries per file of a batch, as many as one step
    // asks for at most, and each step is completed before the next.
    io_uring_sqe* pedir()
    {
        ultimo = io_uring_get_sqe(&anillo);
        return ultimo;
    }

    // Submits what is queued and takes `n` completions. False when the ring fails for good: it
    // is then never used again. A failed submission took nothing, so when it comes first nothing
    // is under way and the caller closes what it handed over; only when operations are still under
    // way, which may yet write into the buffers, are they never given back. The batches are only
    // a faster way; the pass goes on without them.
    bool completar(unsigned n)
    {
        unsigned recibidas = 0;
        enviadas = 0;
        while (recibidas < n) {
            const int r = operaciones.enviar_a_io_uring(&anillo, n - recibidas);
            if (r > 0)
                enviadas += static_cast<unsigned>(r);
            // Interrupted, or short of memory or of room for completions for now: tried again
            // once the completions already there are taken.
            if (r < 0 && r != -EINTR && r != -EAGAIN && r != -EBUSY) {
                averiado = true;
                if (enviadas > recibidas)
                    static_cast<void>(memoria.release());
                return false;
            }
            unsigned cabeza;
            unsigned vistas = 0;
            io_uring_cqe* cqe;
            io_uring_for_each_cqe(&anillo, cabeza, cqe)
            {
                anotar(io_uring_cqe_get_data64(cqe), cqe->res);
                ++vistas;
            }
            io_uring_cq_advance(&anillo, vistas);
            recibidas += vistas;
        }
        return true;
    }

    void anotar(std::uint64_t dato, int res)
    {
        const std::size_t k = dato >> 2;
        switch (static_cast<Operacion>(dato & 3)) {
        case op_abrir:
            abiertos[k] = res;
            break;
        case op_leer:
            resultado_lectura[k] = res;
            break;
        case op_final:
            resultado_final[k] = res;
            break;
        case op_cerrar:
            break;
        }
    }

    const OperacionesDelSistema& operaciones;
    io_uring anillo{};
    bool iniciado = false;
    bool directo = false;
    bool averiado = false;
    io_uring_sqe* ultimo = nullptr;
    std::unique_ptr<char[]> memoria;
    int abiertos[archivos_por_lote];
    int resultado_lectura[archivos_por_lote];
    // What the read after a file's first one gave, into a byte of its own: 0 at its end.
    int resultado_final[archivos_por_lote];
    char final_de[archivos_por_lote];
    // The closes queued in the last step, and where each stands among the entries of that step.
    struct Cierre {
        int descriptor;
        unsigned posicion;
    };
    std::vector<Cierre> cierres;
    // Entries of the last step that the ring took.
    unsigned enviadas = 0;
};

} // namespace

std::unique_ptr<LectorPorLotes> crear_lector_por_lotes(bool sin_estado, const OperacionesDelSistema& operaciones)
{
    return LectorIoUring::crear(sin_estado, operaciones);
}
