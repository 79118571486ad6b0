// The mixer's own units over 1024-frame stereo blocks against bare loops doing the same
// multiply-adds on plain arrays, with the heap allocations per block counted after warm-up; and
// the mixer's exponent against the C library's exp2f over the same inputs, with its largest
// relative error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Modules/Audio/Public/mixer/AudioMixerFastMath.h"
#include "Modules/Audio/Public/mixer/AudioMixerUnitState.h"
#include "Modules/Audio/Public/mixer/DuckVolumeUnit.h"
#include "Modules/Audio/Public/mixer/GroupFaderUnit.h"
#include "Modules/Audio/Public/mixer/SendReceiveUnits.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Pairs each mixer unit with a bare loop that does comparable arithmetic on the same noise, and
// FastExp2 with exp2f. A unit is driven as a host would drive it: MixerUnitState wraps its data
// and side-chain in an AudioEffectState, one block is processed to warm up, and the timed loop
// then calls the process function directly. Gains and levels change from block to block so that
// the ramps have work to do. State such as envelopes, gains and countdowns lives outside the timed
// loops and carries over between blocks.
constexpr uint32_t kMixerBlock = 1024;
constexpr int32_t kMixerChannels = 2;
// Floats in a block, 1024 * 2 = 2048, with the two channels interleaved.
constexpr size_t kMixerSamples = kMixerBlock * kMixerChannels;

// The seed picks the noise, so a unit and its bare peer must pass the same one to filter identical
// input; different seeds keep a signal and its side-chain or second input from being copies.
std::vector<float> MixerNoiseBlock(uint32_t seed)
{
    std::vector<float> block(kMixerSamples);
    for (float& sample : block)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return block;
}

// Both pointers are borrowed, so the caller's data and buffer must outlive the returned state. The
// side-chain length follows the pointer: 2048 floats with a buffer, 0 without.
AudioEffectState MixerUnitState(void* unitData, float* sideChain)
{
    AudioEffectState state{};
    state.sampleRate = 48000;
    state.unitData = unitData;
    state.sideChainBuffer = sideChain;
    state.sideChainFloats = sideChain != nullptr ? kMixerSamples : 0;
    return state;
}

// The fader ramping between two gains every block and following the level, as a group's fader does
// while its volume moves.
void BM_MixerFaderBlock(benchmark::State& state)
{
    GroupFaderState fader;
    InitGroupFaderState(fader, 48000.0f);
    // Set after InitGroupFaderState, so that nothing it writes can replace these two values.
    fader.flags = kGroupFaderApplyGain | kGroupFaderMeasureLevel;
    fader.countdown = 1 << 30;
    AudioEffectState unit = MixerUnitState(&fader, nullptr);
    const std::vector<float> in = MixerNoiseBlock(1);
    std::vector<float> out(in.size());
    GroupFaderProcess(&unit, const_cast<float*>(in.data()), out.data(), kMixerBlock, kMixerChannels, kMixerChannels);
    const uint64_t before = GetThreadAllocationCount();
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        // Even blocks aim at 0.7 and odd ones at 0.5, so the target differs on each block. Relaxed
        // order is enough, as the same thread processes the block.
        fader.targetGain.store((blocks & 1) != 0 ? 0.5f : 0.7f, std::memory_order_relaxed);
        GroupFaderProcess(&unit, const_cast<float*>(in.data()), out.data(), kMixerBlock, kMixerChannels, kMixerChannels);
        benchmark::DoNotOptimize(out.data());
        ++blocks;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(blocks);
}

void BM_BareFaderBlock(benchmark::State& state)
{
    const std::vector<float> in = MixerNoiseBlock(1);
    std::vector<float> out(in.size());
    // Smoothing factor that leaves 1 percent of a gap after 0.3 s, which is 14400 frames at 48000;
    // it comes to about 0.00032 per frame.
    const float coefficient = 1.0f - std::exp2(std::log2(0.01f) / (0.3f * 48000.0f));
    float current = 0.0f;
    float level = 0.0f;
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        const float target = (blocks & 1) != 0 ? 0.5f : 0.7f;
        // The first block climbs from 0 to 0.7 in steps of about 0.00068, the second falls from
        // 0.7 to 0.5 in steps of about -0.0002.
        const float step = (target - current) / kMixerBlock;
        float gain = current;
        for (uint32_t frame = 0; frame < kMixerBlock; ++frame)
        {
            const float left = in[frame * 2] * gain;
            const float right = in[frame * 2 + 1] * gain;
            out[frame * 2] = left;
            out[frame * 2 + 1] = right;
            const float peak = std::max(std::fabs(left), std::fabs(right));
            // Follows the squared peak after the gain, so the level is a power and not an
            // amplitude. The tiny addend keeps it from decaying into denormal floats, which can be
            // slow to compute with.
            level = level + (peak * peak - level) * coefficient + 1e-16f;
            gain += step;
        }
        // Keeps the value the additions reached rather than the target, so rounding error goes
        // into the next step and makes no jump.
        current = gain;
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(level);
        ++blocks;
    }
}

// A send at a moving level into a receive's buffer, then the receive, as one group feeding another.
void BM_MixerSendReceiveBlock(benchmark::State& state)
{
    std::vector<float> sideChain(kMixerSamples, 0.0f);
    MixerEffectMemory memory;
    memory.level = 1.0f;
    // Both states share one memory and one buffer: what the send adds to the buffer is what the
    // receive mixes into its own input.
    AudioEffectState send = MixerUnitState(&memory, sideChain.data());
    AudioEffectState receive = MixerUnitState(&memory, sideChain.data());
    const std::vector<float> in = MixerNoiseBlock(2);
    const std::vector<float> other = MixerNoiseBlock(3);
    std::vector<float> sent(in.size());
    std::vector<float> out(in.size());
    SendProcess(&send, const_cast<float*>(in.data()), sent.data(), kMixerBlock, kMixerChannels, kMixerChannels);
    const uint64_t before = GetThreadAllocationCount();
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        memory.level.store((blocks & 1) != 0 ? 0.25f : 1.0f, std::memory_order_relaxed);
        SendProcess(&send, const_cast<float*>(in.data()), sent.data(), kMixerBlock, kMixerChannels, kMixerChannels);
        ReceiveProcess(&receive, const_cast<float*>(other.data()), out.data(), kMixerBlock, kMixerChannels, kMixerChannels);
        // The host clears the receive's buffer after each block.
        std::fill(sideChain.begin(), sideChain.end(), 0.0f);
        benchmark::DoNotOptimize(out.data());
        ++blocks;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(blocks);
}

void BM_BareSendReceiveBlock(benchmark::State& state)
{
    std::vector<float> sideChain(kMixerSamples, 0.0f);
    const std::vector<float> in = MixerNoiseBlock(2);
    const std::vector<float> other = MixerNoiseBlock(3);
    std::vector<float> sent(in.size());
    std::vector<float> out(in.size());
    float current = 0.0f;
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        const float target = (blocks & 1) != 0 ? 0.25f : 1.0f;
        // Divided by samples and not frames, so the level also moves between the left and right
        // sample of one frame. The first block rises from 0 to 1 by 1 / 2048 each time.
        const float step = (target - current) / kMixerSamples;
        float level = current;
        for (size_t i = 0; i < kMixerSamples; ++i)
        {
            sent[i] = in[i];
            // Adds to the buffer rather than replacing it, which is why it must be zeroed after
            // each block; otherwise old blocks would pile up in the output.
            sideChain[i] += in[i] * level;
            level += step;
        }
        current = level;
        for (size_t i = 0; i < kMixerSamples; ++i)
            out[i] = other[i] + sideChain[i];
        std::fill(sideChain.begin(), sideChain.end(), 0.0f);
        benchmark::DoNotOptimize(out.data());
        ++blocks;
    }
}

// The duck keyed by a loud side-chain, above its threshold.
void BM_MixerDuckBlock(benchmark::State& state)
{
    std::vector<float> sideChain = MixerNoiseBlock(4);
    // The state starts with null unit data, so DuckVolumeCreate has to come before the parameter
    // and process calls, and DuckVolumeRelease ends it.
    AudioEffectState duck = MixerUnitState(nullptr, sideChain.data());
    DuckVolumeCreate(&duck);
    // The bare loop has this threshold as its power factor of 10^3, so the two must change
    // together.
    DuckVolumeSetFloatParameter(&duck, kDuckVolumeThreshold, -30.0f);
    const std::vector<float> in = MixerNoiseBlock(5);
    std::vector<float> out(in.size());
    DuckVolumeProcess(&duck, const_cast<float*>(in.data()), out.data(), kMixerBlock, kMixerChannels, kMixerChannels);
    const uint64_t before = GetThreadAllocationCount();
    uint64_t blocks = 0;
    for (auto _ : state)
    {
        DuckVolumeProcess(&duck, const_cast<float*>(in.data()), out.data(), kMixerBlock, kMixerChannels, kMixerChannels);
        benchmark::DoNotOptimize(out.data());
        ++blocks;
    }
    state.counters["allocations"] = static_cast<double>(GetThreadAllocationCount() - before) / static_cast<double>(blocks);
    DuckVolumeRelease(&duck);
}

// The same detector, envelope, gain target every 8 frames and gain ramp over plain arrays, the
// block's constants computed once as the unit does.
void BM_BareDuckBlock(benchmark::State& state)
{
    const std::vector<float> sideChain = MixerNoiseBlock(4);
    const std::vector<float> in = MixerNoiseBlock(5);
    std::vector<float> out(in.size());
    float envelope = 0.0f;
    float gain = 0.0f;
    float gainStep = 0.0f;
    int32_t countdown = 0;
    for (auto _ : state)
    {
        // Attack closes 99 percent of a gap in 48000 * 0.1 * 2 = 9600 steps, release in 28800.
        const float attack = 1.0f - std::pow(0.00999999f, 1.0f / (48000.0f * 0.1f * kMixerChannels));
        const float release = 1.0f - std::pow(0.00999999f, 1.0f / (48000.0f * 0.3f * kMixerChannels));
        const float makeUp = std::pow(10.0f, 0.0f);
        // A ratio of 2, halved because the envelope is a power while the gain is an amplitude; the
        // result is -0.25. At 20 dB over the threshold x is 100, and 100^-0.25 = 0.316 is a cut of
        // 10 dB, half the excess.
        const float slope = (1.0f / 2.0f - 1.0f) * 0.5f;
        // Chosen so that the knee meets the straight part. At x = 10, k is 20 and the exponent is
        // -0.000625 * 400 = -0.25, the same gain as x^slope; at x = 0.1, k is 0 and the gain is 1.
        const float kneeFactor = 0.025f * slope / 10.0f;
        const float thresholdFactor = std::pow(10.0f, 3.0f);
        const float kneeLow = std::pow(10.0f, -1.0f);
        const float kneeHigh = 1.0f / kneeLow;
        for (uint32_t frame = 0; frame < kMixerBlock; ++frame)
        {
            // A floor above zero, so that a silent side-chain still gives a positive power.
            float detected = 1e-11f;
            for (int32_t channel = 0; channel < kMixerChannels; ++channel)
            {
                const float s = sideChain[frame * 2 + channel];
                detected = std::max(detected, s * s);
            }
            envelope = envelope + (detected - envelope) * (envelope < detected ? attack : release) + 1e-16f;
            // Starting from 0, the first frame sets a target at once, then each eighth frame does:
            // 128 times in a block, which spreads the cost of the power functions.
            if (--countdown <= 0)
            {
                countdown = 8;
                // Envelope relative to the threshold: 1 means exactly at it, as 0.001 * 1000 = 1.
                const float x = envelope * thresholdFactor;
                float curve = 1.0f;
                if (x >= kneeHigh)
                    curve = std::pow(x, slope);
                else if (x >= kneeLow)
                {
                    const float k = 10.0f * std::log10(x) + 10.0f;
                    curve = std::pow(10.0f, kneeFactor * k * k);
                }
                // An eighth of the gap per frame, so the gain arrives just as the next target is
                // worked out.
                gainStep = (makeUp * curve - gain) * 0.125f;
            }
            gain += gainStep;
            out[frame * 2] = in[frame * 2] * gain;
            out[frame * 2 + 1] = in[frame * 2 + 1] * gain;
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// Evenly spaced from -20 up to just under 20, in steps of 40 / 4096, about 0.0098, so both signs
// and many fractions are covered.
std::vector<float> ExponentInputs()
{
    std::vector<float> inputs(4096);
    for (size_t i = 0; i < inputs.size(); ++i)
        inputs[i] = -20.0f + 40.0f * static_cast<float>(i) / static_cast<float>(inputs.size());
    return inputs;
}

void BM_FastExp2(benchmark::State& state)
{
    const std::vector<float> inputs = ExponentInputs();
    std::vector<float> results(inputs.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < inputs.size(); ++i)
            results[i] = FastExp2(inputs[i]);
        benchmark::DoNotOptimize(results.data());
    }
    // The error is measured outside the timed loop, against the double-precision exp2 of the same
    // input. Dividing makes it relative, so results near 2^-20 count as much as those near 2^20.
    double worst = 0.0;
    for (size_t i = 0; i < inputs.size(); ++i)
        worst = std::max(worst, std::fabs(double(FastExp2(inputs[i])) / std::exp2(double(inputs[i])) - 1.0));
    state.counters["maxRelativeError"] = worst;
}

// As with FastExp2, the time reported is for all 4096 inputs and not for one call.
void BM_Exp2f(benchmark::State& state)
{
    const std::vector<float> inputs = ExponentInputs();
    std::vector<float> results(inputs.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < inputs.size(); ++i)
            results[i] = exp2f(inputs[i]);
        benchmark::DoNotOptimize(results.data());
    }
}
} // namespace

// For scale, a block of 1024 frames at 48000 per second lasts about 21333 microseconds.
BENCHMARK(BM_MixerFaderBlock)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareFaderBlock)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MixerSendReceiveBlock)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSendReceiveBlock)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MixerDuckBlock)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareDuckBlock)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FastExp2)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_Exp2f)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
