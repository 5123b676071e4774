// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Runs a piece of a test in a child process, for faults that must not touch the test runner
// itself: a file-size limit (a full disk without privileges) or another user's rights.

#include <functional>
#include <optional>

#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Exit status of `cuerpo` run in a child; nothing when the child died otherwise, or threw: an
// exception let out of the child would run the rest of the tests a second time there.
inline std::optional<int> en_proceso_hijo(const std::function<int()>& cuerpo)
{
    const pid_t hijo = ::fork();
    if (hijo == 0) {
        try {
            ::_exit(cuerpo());
        } catch (...) {
            ::abort();
        }
    }
    int estado = 0;
    if (hijo < 0 || ::waitpid(hijo, &estado, 0) != hijo || !WIFEXITED(estado))
        return std::nullopt;
    return WEXITSTATUS(estado);
}

// In the child: no file may grow past `bytes`, and a write past it fails instead of killing.
inline void limitar_tamano_de_archivo(rlim_t bytes)
{
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limite{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limite);
}

// In the child: become the unprivileged user "nobody". False when that is not possible.
inline bool volverse_nadie()
{
    const passwd* nadie = ::getpwnam("nobody");
    return nadie != nullptr && ::setgid(nadie->pw_gid) == 0 && ::setuid(nadie->pw_uid) == 0;
}
