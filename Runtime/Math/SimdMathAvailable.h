#pragma once
// Whether the four-lane math paths may be used. Every x86-64 processor has the instructions, so the
// answer is always true; it stays a query so callers keep one place to ask. Any thread.

/// True when the four-lane math path may be used; computed on the first call, then one load.
bool SimdMathAvailable();
/// The same answer one level down, as the light code asks it.
bool SimdMathAvailableForLights();
