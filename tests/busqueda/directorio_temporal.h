#pragma once

// A fresh directory under the system's temporary directory, removed with all it holds when the
// fixture goes. Files are created from literal bytes, so each test shows what is on disk.

#include "criterios.h"

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

class DirectorioTemporal {
public:
    DirectorioTemporal()
    {
        std::string plantilla = (std::filesystem::temp_directory_path() / "tesmivar-prueba-XXXXXX").string();
        if (::mkdtemp(plantilla.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        raiz = plantilla;
    }
    DirectorioTemporal(const DirectorioTemporal&) = delete;
    DirectorioTemporal& operator=(const DirectorioTemporal&) = delete;
    ~DirectorioTemporal()
    {
        std::error_code e;
        // Tests take permissions away; give them back so that everything can be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 raiz, std::filesystem::directory_options::skip_permission_denied, e);
             !e && it != std::filesystem::recursive_directory_iterator(); it.increment(e))
            if (it->is_directory(e) && !it->is_symlink(e))
                ::chmod(it->path().c_str(), 0700);
        ::chmod(raiz.c_str(), 0700);
        std::filesystem::remove_all(raiz, e);
    }

    const std::filesystem::path& ruta() const { return raiz; }
    std::filesystem::path operator/(const std::string& relativa) const { return raiz / relativa; }

    void crear(const std::string& relativa, std::string_view bytes) const
    {
        const auto destino = raiz / relativa;
        std::filesystem::create_directories(destino.parent_path());
        std::ofstream salida(destino, std::ios::binary | std::ios::trunc);
        salida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string leer(const std::string& relativa) const
    {
        std::ifstream entrada(raiz / relativa, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>());
    }

    // Names in the directory `relativa`, to check that nothing was left behind.
    std::vector<std::string> nombres(const std::string& relativa = ".") const
    {
        std::vector<std::string> n;
        for (const auto& e : std::filesystem::directory_iterator(raiz / relativa))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }

    Criterios criterios(std::string texto) const
    {
        Criterios c;
        c.texto_buscar = std::move(texto);
        c.directorio_raiz = raiz;
        return c;
    }

private:
    std::filesystem::path raiz;
};
