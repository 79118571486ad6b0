#pragma once
// The breakpoint table a particle module builds from a Gradient (Gradient::InitializeOptimized) to
// sample it without searching keys: the colour at every key time, packed, with the times and the
// inverse lengths of the intervals between them, laid out for four-lane evaluation.
#include <cstdint>

struct OptimizedGradient
{
    /// Most breakpoints: every colour and alpha key time.
    static constexpr int kMaxBreakpoints = 16;

    /// The colour at breakpoint k as bytes r, g, b, a (r in the lowest byte), each channel clamped to [0, 1].
    uint32_t colors[kMaxBreakpoints] = {};
    /// Breakpoint times, ascending; entries from count up to the next multiple of 4 are 1.
    float times[kMaxBreakpoints] = {};
    /// Entry l (l ≥ 1) is 1 / (times[l] − times[l−1]), up to the next multiple of 4 past count;
    /// entry 0 is not written. A zero-length interval has an infinite inverse.
    float inverseIntervals[kMaxBreakpoints] = {};
    /// Breakpoints in use (1 to kMaxBreakpoints).
    int32_t count = 0;
};
