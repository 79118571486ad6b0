#pragma once
// The polynomial sine, cosine and arc tangent of animation evaluation, in a scalar and a four-lane
// form that give the same bits (the same operations in the same order; no fused multiply-add).
// Sine and cosine take an angle in turns and reduce it to a quarter turn, where
// w·(6.283185 − 41.34166·w² + 81.60182·w⁴ − 76.56862·w⁶ + 39.657032·w⁸) approximates sin(2π·w);
// the arc tangent is an odd polynomial of degree 13 on |u| ≤ 1 and π/2 − atan(1/u) beyond.
// Pure functions, any thread.
#include <xmmintrin.h>

/// Turns rounded to the nearest whole turn, ties to even (the processor's rounding).
float RoundTurns(float turns);
float FastCosTurns(float turns);
float FastSinTurns(float turns);
float FastAtan(float u);

__m128 RoundTurns4(__m128 turns);
__m128 FastCosTurns4(__m128 turns);
__m128 FastSinTurns4(__m128 turns);
__m128 FastAtan4(__m128 u);
