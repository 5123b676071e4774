#pragma once

// One file that holds the search text. `archivo` is the path relative to the searched
// directory, UTF-8, in the platform's path syntax; bytes of a name that are not UTF-8 are
// shown as "\xNN". `lineas` counts from 1, ascending, each line once, and always describes
// the file as it was before the pass replaced anything.

#include <cstdint>
#include <string>
#include <vector>

struct Resultado {
    std::string archivo;
    std::vector<std::uint64_t> lineas;

    friend bool operator==(const Resultado&, const Resultado&) = default;
};
