// SPDX-FileCopyrightText: 2026 Los autores de Tesmivar
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Which vector instructions the engine's loops use, chosen once for the whole engine, here: every
// loop that has a vector form asks `con_avx2()` or `con_sse2()`, and none asks the processor
// itself. The tests lower the choice, so that the narrower forms run on a processor that has the
// wider ones.

// In order, each a superset of the one before.
enum class InstruccionesCpu { escalar, sse2, avx2 };

// The widest the processor runs: AVX2 where it has them, SSE2 on every other x86-64, no vector
// instructions elsewhere.
InstruccionesCpu instrucciones_del_procesador();

namespace detalle_instrucciones {
// The processor's widest, found at start; an engine function run before that (by another static
// initialiser) finds `escalar`, which is right everywhere.
extern InstruccionesCpu en_uso;
} // namespace detalle_instrucciones

// What the loops use now. Inline, and a plain read of what was chosen at start: it is asked at
// every line end and every match.
inline InstruccionesCpu instrucciones_en_uso() { return detalle_instrucciones::en_uso; }
inline bool con_avx2() { return instrucciones_en_uso() == InstruccionesCpu::avx2; }
inline bool con_sse2() { return instrucciones_en_uso() >= InstruccionesCpu::sse2; }

// From now on the loops use `pedidas`, or the processor's widest where it has less; returns what
// they use. For the tests, and only while no search runs.
InstruccionesCpu usar_instrucciones(InstruccionesCpu pedidas);
