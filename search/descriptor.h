#pragma once

// Open files and directories, owned by one object each, and opened by paths of any length:
// a path longer than the system's limit for one call (PATH_MAX) is opened one stretch of
// directories at a time, so that deep trees are searched and rewritten like shallow ones.

#include <optional>
#include <string>
#include <utility>

#include <sys/types.h>
#include <unistd.h>

// One open file descriptor. Move-only; the destructor closes it and never throws.
class Descriptor {
public:
    explicit Descriptor(int d = -1) noexcept : valor(d) {}
    Descriptor(Descriptor&& otro) noexcept : valor(std::exchange(otro.valor, -1)) {}
    Descriptor& operator=(Descriptor&& otro) noexcept
    {
        if (this != &otro) {
            if (valor >= 0)
                ::close(valor);
            valor = std::exchange(otro.valor, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (valor >= 0)
            ::close(valor);
    }

    int get() const noexcept { return valor; }
    explicit operator bool() const noexcept { return valor >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int soltar() noexcept { return std::exchange(valor, -1); }
    // Closes now and says whether that worked: some file systems report a delayed write error
    // only here.
    bool cerrar() noexcept { return ::close(std::exchange(valor, -1)) == 0; }

private:
    int valor;
};

// As open(2) on `ruta`, with `flags` and `modo`, whatever the path's length. Links on the way are
// followed as open(2) follows them. An empty descriptor, with errno set, on failure.
Descriptor abrir_ruta(const std::string& ruta, int flags, mode_t modo = 0);

// A name inside an open directory: where the rewrite works, so that the name's length and the
// depth of the tree never matter.
struct Ubicacion {
    Descriptor directorio;
    std::string nombre;
    // The directory's path, to resolve a relative link found there.
    std::string ruta_directorio;
};

// The directory that holds the last component of `ruta`, opened, and that component's name.
std::optional<Ubicacion> ubicar(const std::string& ruta);
