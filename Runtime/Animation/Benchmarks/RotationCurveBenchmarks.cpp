// Unpacking a compressed rotation curve of 100,000 keys (times, 32-bit quaternions, 8 slopes per
// key) through CompressedAnimationCurve::Decompress against a plain scalar decoder of the same bit
// layout written here, into the same key array; the engine run reports "x_plain", its processor
// time over the plain decoder's, and both count quaternions per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <random>

#include "Runtime/Animation/Clips/CompressedAnimationCurve.h"

namespace
{
constexpr uint32_t kRotationKeys = 100000;

// CPU time of the calling thread, so time spent waiting or preempted stays out of both decoders'
// figures.
double RotationThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

struct RotationData
{
    CompressedAnimationCurve packed;

    RotationData()
    {
        // The fixed seed gives the same keys on every run, so timings of separate runs stay
        // comparable.
        std::mt19937 engine(42);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        QuaternionCurve curve;
        for (uint32_t i = 0; i < kRotationKeys; ++i)
        {
            Keyframe<Quaternionf> key;
            key.time = float(i) / 30.0f;
            Quaternionf q(unit(engine), unit(engine), unit(engine), unit(engine));
            // Values must have unit length, because the format drops one component and the decoder
            // rebuilds it from the other three.
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            key.value = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
            key.inSlope = Quaternionf(unit(engine), unit(engine), unit(engine), unit(engine));
            key.outSlope = Quaternionf(unit(engine), unit(engine), unit(engine), unit(engine));
            curve.curve.GetKeys().push_back(key);
        }
        packed.Compress(curve);
    }
};

const RotationData& GetRotationData()
{
    // Built and compressed once, on the first call. The benchmarks call this before they read the
    // clock, so that work is not timed.
    static const RotationData s_Data;
    return s_Data;
}

// The plain decoder: one bit at a time, least significant bit first.
uint32_t PlainBits(const uint8_t* data, uint64_t& position, uint32_t bits)
{
    uint32_t value = 0;
    // Position 10 reads bit 2 of byte 1. The position is advanced for the caller, so successive
    // calls read on through the stream.
    for (uint32_t b = 0; b < bits; ++b, ++position)
        value |= uint32_t((data[position >> 3] >> (position & 7)) & 1u) << b;
    return value;
}

void PlainDecode(const CompressedAnimationCurve& packed, QuaternionCurve& curve)
{
    const uint32_t n = packed.m_Times.m_NumItems;
    auto& keys = curve.curve.GetKeys();
    // The new keys hold garbage until the loop has written the time, value and both slopes of each
    // one.
    keys.resize_uninitialized(n);
    uint64_t timeBit = 0;
    uint64_t valueBit = 0;
    // Times are stored as steps of hundredths. Summing integers and scaling afterwards keeps
    // rounding errors from adding up: steps 0, 3, 4 give 0, 0.03, 0.07.
    uint32_t sum = 0;
    const uint32_t slopeBits = packed.m_Slopes.m_BitSize;
    // Dividing by the highest code makes that code land on m_Start + m_Range; with 8 bits there
    // are 255 steps.
    const double step = double(packed.m_Slopes.m_Range) / double((uint64_t(1) << slopeBits) - 1);
    // Eight slopes per key mean separate in and out slopes. Otherwise the out slope repeats the in
    // slope.
    const bool hasOut = packed.m_Slopes.m_NumItems == 8 * uint64_t(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        sum += PlainBits(packed.m_Times.m_Data.data(), timeBit, packed.m_Times.m_BitSize);
        keys[i].time = float(double(sum) * 0.01);
        const uint32_t largest = PlainBits(packed.m_Values.m_Data.data(), valueBit, 2);
        const uint32_t negative = PlainBits(packed.m_Values.m_Data.data(), valueBit, 1);
        float c[4];
        float squares = 0.0f;
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            // The component after the dropped one, wrapping from 3 to 0, has 9 bits, so a key
            // fills 2 + 1 + 9 + 10 + 10 = 32.
            const uint32_t bits = k == (largest + 1) % 4 ? 9 : 10;
            const uint32_t q = PlainBits(packed.m_Values.m_Data.data(), valueBit, bits);
            // Maps 0..1023 onto -1..1: 0 / 511.5 - 1 is -1, and 1023 / 511.5 - 1 is 1.
            c[k] = float(double(q) / (double((1u << bits) - 1) * 0.5) - 1.0);
            squares += c[k] * c[k];
        }
        // The root gives only the size of the dropped component; its sign comes from the bit read
        // earlier.
        c[largest] = std::sqrt(1.0f - squares);
        if (negative)
            c[largest] = -c[largest];
        keys[i].value = Quaternionf(c[0], c[1], c[2], c[3]);
        float in[4];
        float out[4];
        for (uint32_t k = 0; k < 4; ++k)
        {
            // All in slopes come first, then all out slopes. For key 2, component 1 of 100,000
            // keys these are items 9 and 400,009.
            uint64_t inBit = (uint64_t(i) * 4 + k) * slopeBits;
            uint64_t outBit = (uint64_t(n) * 4 + uint64_t(i) * 4 + k) * slopeBits;
            in[k] = float(double(packed.m_Slopes.m_Start) + PlainBits(packed.m_Slopes.m_Data.data(), inBit, slopeBits) * step);
            out[k] = hasOut ? float(double(packed.m_Slopes.m_Start) + PlainBits(packed.m_Slopes.m_Data.data(), outBit, slopeBits) * step)
                            : in[k];
        }
        keys[i].inSlope = Quaternionf(in[0], in[1], in[2], in[3]);
        keys[i].outSlope = Quaternionf(out[0], out[1], out[2], out[3]);
    }
}

// Written by the plain benchmark and read by the engine one, which therefore is registered second.
// At 0 no ratio is reported.
double g_PlainNanosecondsPerPass = 0;

void BM_RotationUnpackPlain(benchmark::State& state)
{
    const RotationData& data = GetRotationData();
    QuaternionCurve curve;
    const double start = RotationThreadNanoseconds();
    for (auto _ : state)
    {
        PlainDecode(data.packed, curve);
        benchmark::DoNotOptimize(curve.curve.GetKeys().data());
    }
    g_PlainNanosecondsPerPass = (RotationThreadNanoseconds() - start) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kRotationKeys);
}
BENCHMARK(BM_RotationUnpackPlain)->Unit(benchmark::kMillisecond);

void BM_RotationUnpackEngine(benchmark::State& state)
{
    const RotationData& data = GetRotationData();
    QuaternionCurve curve;
    QuaternionCurve plain;
    // The reference result is decoded before the clock starts.
    PlainDecode(data.packed, plain);
    const double start = RotationThreadNanoseconds();
    for (auto _ : state)
    {
        data.packed.Decompress(curve);
        benchmark::DoNotOptimize(curve.curve.GetKeys().data());
    }
    const double perPass = (RotationThreadNanoseconds() - start) / double(state.iterations());
    // The check is bit for bit, so the engine must round every float exactly as the plain decoder
    // does.
    if (std::memcmp(curve.curve.GetKeys().data(), plain.curve.GetKeys().data(),
            sizeof(Keyframe<Quaternionf>) * kRotationKeys) != 0)
        state.SkipWithError("the decoders disagree");
    if (g_PlainNanosecondsPerPass > 0)
        state.counters["x_plain"] = perPass / g_PlainNanosecondsPerPass;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRotationKeys);
}
BENCHMARK(BM_RotationUnpackEngine)->Unit(benchmark::kMillisecond);
} // namespace
