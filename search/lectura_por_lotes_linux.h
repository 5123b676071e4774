// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Linux only: how the batched reader sets up its io_uring. The program never changes it; tests
// put in a setup that fails, as an old kernel, a sysctl or a sandbox would make it fail.

struct io_uring;

// As io_uring_queue_init(3): 0, or a negative errno.
extern int (*iniciar_io_uring)(unsigned entradas, io_uring* anillo, unsigned flags);
