#pragma once
// The records the mixer's own units share with the mixer runtime. The main thread writes the
// targets, levels, flags and countdowns and the mixer thread reads them without a lock: each is a
// single 32-bit value that takes effect at the next block.
#include <atomic>
#include <cstdint>

namespace FMOD
{
class DSP;
class DSPConnection;
}

/// Flags of a group's fader state.
constexpr uint32_t kGroupFaderApplyGain = 1;
constexpr uint32_t kGroupFaderMeasureLevel = 4;

/// One group's fader, for its "EmbeddedFader" or its "VUFader" unit.
struct GroupFaderState
{
    /// Linear gain to reach; the main thread's.
    std::atomic<float> targetGain{0.0f};
    /// Where the ramp got to; the mixer thread's.
    std::atomic<float> currentGain{0.0f};
    float levelCoefficient = 0.0f;
    /// Smoothed mean-square output level; the mixer thread writes it, the main thread reads it.
    std::atomic<float> level{0.0f};
    std::atomic<uint32_t> flags{0};
    /// Samples left before the mixer may suspend; -1 once suspended.
    std::atomic<int32_t> countdown{0};
};

/// One effect of a mixer as the runtime keeps it; "Send" and "Receive" take theirs as effect data.
struct MixerEffectMemory
{
    FMOD::DSP* unit = nullptr;
    FMOD::DSPConnection* wetConnection = nullptr;
    FMOD::DSPConnection* dryConnection = nullptr;
    /// Linear wet level (a send's level); the main thread's.
    std::atomic<float> level{0.0f};
    /// A send's level reached by its ramp; the mixer thread's.
    std::atomic<float> currentLevel{0.0f};
    float* sideChainBuffer = nullptr;
};

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);
