// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The numbers of the lines that hold the text in one file, ascending, each once. A file can hold
// tens of millions, so each is kept as its distance from the one before, in groups of 7 bits
// (LEB128): one byte for the next line, at most 4 for any gap under 2^28 lines. Read in order
// only, as the report and the driver read them.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

class Lineas {
    // The gap that starts at `p`, and where the next one starts.
    static std::uint64_t leer_distancia(const std::uint8_t*& p)
    {
        std::uint64_t distancia = 0;
        for (unsigned desplazamiento = 0;; desplazamiento += 7) {
            const std::uint8_t b = *p++;
            distancia |= static_cast<std::uint64_t>(b & 0x7F) << desplazamiento;
            if (b < 0x80)
                return distancia;
        }
    }

public:
    class const_iterator {
    public:
        // Each number is worked out from the one before: read once, in order.
        using iterator_category = std::input_iterator_tag;
        using value_type = std::uint64_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::uint64_t*;
        using reference = std::uint64_t;

        const_iterator() = default;
        reference operator*() const { return valor; }
        const_iterator& operator++()
        {
            actual = siguiente;
            if (siguiente != fin)
                valor += leer_distancia(siguiente);
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator antes = *this;
            ++*this;
            return antes;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.actual == b.actual; }

    private:
        friend class Lineas;
        const_iterator(const std::uint8_t* actual, const std::uint8_t* fin, std::uint64_t antes)
            : actual(actual), siguiente(actual), fin(fin), valor(antes)
        {
            if (siguiente != fin)
                valor += leer_distancia(siguiente);
        }

        const std::uint8_t* actual = nullptr;
        const std::uint8_t* siguiente = nullptr;
        const std::uint8_t* fin = nullptr;
        std::uint64_t valor = 0;
    };
    using iterator = const_iterator;
    using value_type = std::uint64_t;

    Lineas() = default;
    Lineas(std::initializer_list<std::uint64_t> numeros) : Lineas(numeros.begin(), numeros.end()) {}
    template <class Iterador>
    Lineas(Iterador desde, Iterador hasta)
    {
        for (; desde != hasta; ++desde)
            push_back(*desde);
    }

    // `numero` is greater than every number held.
    void push_back(std::uint64_t numero);
    // Adds each of `otras` moved on by `desplazamiento`, all greater than every number held:
    // the lines of a file's next piece, numbered from its start.
    void anadir(const Lineas& otras, std::uint64_t desplazamiento);
    // Gives back what the growth left unused, once no more numbers come.
    void ajustar() { bytes.shrink_to_fit(); }
    // The bytes the numbers are written in, and room for `mas` more at once.
    std::size_t largo_en_bytes() const { return bytes.size(); }
    void reservar(std::size_t mas) { bytes.reserve(bytes.size() + mas); }

    std::size_t size() const { return cuenta; }
    bool empty() const { return cuenta == 0; }
    std::uint64_t back() const { return ultimo; }
    // The memory the numbers take, in bytes.
    std::size_t memoria() const { return bytes.capacity(); }
    const_iterator begin() const { return {bytes.data(), bytes.data() + bytes.size(), 0}; }
    const_iterator end() const
    {
        const std::uint8_t* fin = bytes.data() + bytes.size();
        return {fin, fin, 0};
    }

    // One sequence has one encoding, so equal bytes are equal numbers.
    friend bool operator==(const Lineas& a, const Lineas& b) { return a.cuenta == b.cuenta && a.bytes == b.bytes; }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t cuenta = 0;
    std::uint64_t ultimo = 0;
};
