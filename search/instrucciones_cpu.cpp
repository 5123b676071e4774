// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#include "instrucciones_cpu.h"

#include <algorithm>

InstruccionesCpu instrucciones_del_procesador()
{
#if defined(__x86_64__)
    // Asked from a static initialiser, which may run before the one that fills the answers in.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? InstruccionesCpu::avx2 : InstruccionesCpu::sse2;
#elif defined(__SSE2__)
    return InstruccionesCpu::sse2;
#else
    return InstruccionesCpu::escalar;
#endif
}

InstruccionesCpu detalle_instrucciones::en_uso = instrucciones_del_procesador();

InstruccionesCpu usar_instrucciones(InstruccionesCpu pedidas)
{
    detalle_instrucciones::en_uso = std::min(pedidas, instrucciones_del_procesador());
    return detalle_instrucciones::en_uso;
}
