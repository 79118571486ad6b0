// The kit's low-pass unit over 1024-frame stereo blocks against a bare loop of the same direct-form
// filter over plain arrays, with the heap allocations per block counted after warm-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Modules/Audio/Kit/BiquadFilterDSP.h"
#include "Modules/Audio/Kit/DSP.h"
#include "Modules/Audio/Kit/System.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Runs the kit's low-pass through its description's callbacks, then a hand-written loop over the
// same noise. The kit side needs a live system and unit behind its state, and calls create,
// setparameter, read and release in that order. The bare side takes its coefficients from the
// kit's own ComputeAudioKitBiquad, which leaves the filter loop as the thing compared.
constexpr unsigned int kBiquadBlock = 1024;
constexpr int kBiquadChannels = 2;

// A fixed seed gives both benchmarks the same samples. The unsigned product wraps modulo 2^32 by
// rule, and its top 24 bits, which a float holds exactly, are scaled to the range from -0.5 up to
// but not including 0.5.
std::vector<float> NoiseBlock()
{
    std::vector<float> block(kBiquadBlock * kBiquadChannels);
    uint32_t seed = 12345;
    for (float& sample : block)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return block;
}

void BM_KitLowPassBlock(benchmark::State& state)
{
    setenv("QUELT_AUDIO_KIT_OUTPUT", "nosound-fast", 1);
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->init(4, FMOD_INIT_NORMAL, nullptr);
    FMOD::DSP* unit = nullptr;
    system->createDSPByType(FMOD_DSP_TYPE_LOWPASS, &unit);
    // The unit's own callbacks, on a state of the benchmark's, so that only the filter is timed.
    const FMOD_DSP_DESCRIPTION& description = GetAudioKitLowPassDescription();
    FMOD_DSP_STATE dspState{unit, nullptr};
    description.create(&dspState);
    // The same 2000 is passed to ComputeAudioKitBiquad in the bare loop; change both together.
    description.setparameter(&dspState, 0, 2000.0f);
    const std::vector<float> in = NoiseBlock();
    std::vector<float> out(in.size());
    // One block before the count is read, so that first-use allocations stay out of the result.
    description.read(&dspState, const_cast<float*>(in.data()), out.data(), kBiquadBlock, kBiquadChannels, kBiquadChannels);
    const uint64_t before = GetThreadAllocationCount();
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        description.read(&dspState, const_cast<float*>(in.data()), out.data(), kBiquadBlock, kBiquadChannels, kBiquadChannels);
        benchmark::DoNotOptimize(out.data());
        ++blocks;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(blocks);
    // Taken down in reverse: the state that points at the unit, the unit, then the system that
    // made it.
    description.release(&dspState);
    unit->release();
    system->release();
    unsetenv("QUELT_AUDIO_KIT_OUTPUT");
}

void BM_BareBiquadBlock(benchmark::State& state)
{
    const AudioKitBiquadCoefficients c = ComputeAudioKitBiquad(false, 2000.0, 1.0, 48000.0);
    // Narrowed to float once, outside the timed loop. The filter line divides by nothing, so the
    // coefficients must already be normalised to a leading feedback term of 1.
    const float b0 = static_cast<float>(c.b0), b1 = static_cast<float>(c.b1), b2 = static_cast<float>(c.b2);
    const float a1 = static_cast<float>(c.a1), a2 = static_cast<float>(c.a2);
    const std::vector<float> in = NoiseBlock();
    std::vector<float> out(in.size());
    // Last two inputs and last two outputs of each channel, zero at the start and carried from
    // block to block, so that the filter runs on without a break.
    float history[kBiquadChannels][4] = {};
    for (auto _ : state)
    {
        for (int channel = 0; channel < kBiquadChannels; ++channel)
        {
            // Worked on as locals, which the compiler can keep in registers, and stored back after
            // the channel's last frame.
            float x1 = history[channel][0], x2 = history[channel][1], y1 = history[channel][2], y2 = history[channel][3];
            for (unsigned int frame = 0; frame < kBiquadBlock; ++frame)
            {
                const float x = in[frame * kBiquadChannels + channel];
                const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
                // The older value must be shifted before the newer one is overwritten; the other
                // way round, x2 and x1 would both hold the current sample.
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                out[frame * kBiquadChannels + channel] = y;
            }
            history[channel][0] = x1;
            history[channel][1] = x2;
            history[channel][2] = y1;
            history[channel][3] = y2;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
} // namespace

BENCHMARK(BM_KitLowPassBlock)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareBiquadBlock)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
