// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Linux only: how the batched reader sets up its io_uring and enters it. The program never changes
// them; tests put in a setup or a submission that fails, as an old kernel, a sysctl, a sandbox or
// a short moment of memory would make them fail.

struct io_uring;

// As io_uring_queue_init(3): 0, or a negative errno.
extern int (*iniciar_io_uring)(unsigned entradas, io_uring* anillo, unsigned flags);
// As io_uring_submit_and_wait(3): how many entries were submitted, or a negative errno when none
// was.
extern int (*enviar_a_io_uring)(io_uring* anillo, unsigned esperar);
