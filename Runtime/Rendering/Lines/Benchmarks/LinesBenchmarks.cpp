// The line subsystem's hot paths against their peers in one program, each ratio printed after the
// table:
// - the strip builder (2,000 camera-facing points, no rounding) in bytes written per second, against
//   memcpy of the same number of bytes (the bound of writing them at all) and against a plain scalar
//   builder of the same strip written here (sides from each segment, no smoothing or miters);
// - a trail of 1,000 and of 10,000 live points aged and rebuilt per frame (expiry, then the strip),
//   whose time per point must stay flat: "trail per point 10000 / 1000" is printed and should stay
//   near 1;
// - simplification of a noisy 20,000-point polyline against a plain recursive reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Geometry/LineSimplification.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
constexpr int kStripPoints = 2000;
constexpr int kSimplifyPoints = 20000;

std::vector<Vector3f> WavyPoints(int count)
{
    std::vector<Vector3f> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        points[size_t(i)] = Vector3f(float(i) * 0.1f, std::sin(float(i) * 0.05f) * 3.0f, -10.0f);
    return points;
}

// The peer: the same strip without the refinements, two vertices per point.
void BuildPlainStrip(uint8_t* out, const Vector3f* points, int count, float halfWidth)
{
    float total = 0.0f;
    for (int i = 1; i < count; ++i)
    {
        const float dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
        total += std::sqrt(dx * dx + dy * dy);
    }
    float run = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const int a = i == 0 ? 0 : i - 1, b = i == 0 ? 1 : i;
        const float dx = points[b].x - points[a].x, dy = points[b].y - points[a].y;
        const float length = std::sqrt(dx * dx + dy * dy);
        if (i > 0)
            run += length;
        const float sx = -dy / length * halfWidth, sy = dx / length * halfWidth;
        for (int side = 0; side < 2; ++side)
        {
            LineVertex vertex;
            const float sign = side == 0 ? -1.0f : 1.0f;
            vertex.position[0] = points[i].x + sign * sx;
            vertex.position[1] = points[i].y + sign * sy;
            vertex.position[2] = points[i].z;
            vertex.color[0] = vertex.color[1] = vertex.color[2] = vertex.color[3] = 255;
            vertex.u = run / total;
            vertex.v = side == 0 ? 1.0f : 0.0f;
            std::memcpy(out, &vertex, sizeof(vertex));
            out += sizeof(vertex);
        }
    }
}

struct StripData
{
    std::vector<Vector3f> points = WavyPoints(kStripPoints);
    LineParameters* parameters = LineParameters::Create(kMemDefault);
    size_t bytes = size_t(ComputeLineVertexCount(kStripPoints, false, *parameters)) * sizeof(LineVertex);
    std::vector<uint8_t> out = std::vector<uint8_t>(bytes);
    std::vector<uint8_t> source = std::vector<uint8_t>(bytes, 7);
};

StripData& Strip()
{
    static StripData data;
    return data;
}

void BM_LineBuilder(benchmark::State& state)
{
    StripData& data = Strip();
    for (auto _ : state)
    {
        BuildLineGeometry(data.out.data(), *data.parameters, Matrix4x4f::identity, Matrix4x4f::identity, data.points.data(),
            kStripPoints, false);
        benchmark::DoNotOptimize(data.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes));
}
BENCHMARK(BM_LineBuilder)->Unit(benchmark::kMicrosecond);

void BM_LineBuilderPeerMemcpy(benchmark::State& state)
{
    StripData& data = Strip();
    for (auto _ : state)
    {
        std::memcpy(data.out.data(), data.source.data(), data.bytes);
        benchmark::DoNotOptimize(data.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes));
}
BENCHMARK(BM_LineBuilderPeerMemcpy)->Unit(benchmark::kMicrosecond);

void BM_LineBuilderPeerPlainStrip(benchmark::State& state)
{
    StripData& data = Strip();
    for (auto _ : state)
    {
        BuildPlainStrip(data.out.data(), data.points.data(), kStripPoints, 0.5f);
        benchmark::DoNotOptimize(data.out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes));
}
BENCHMARK(BM_LineBuilderPeerPlainStrip)->Unit(benchmark::kMicrosecond);

// A frame of a trail of `count` live points: the oldest expires and a new one arrives (the ring
// reused), then the strip from the head through the points newest to oldest is rebuilt.
void BM_TrailFrame(benchmark::State& state)
{
    const int count = int(state.range(0));
    LineParameters* parameters = LineParameters::Create(kMemDefault);
    std::vector<Vector3f> ring = WavyPoints(count);
    std::vector<float> times(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        times[size_t(i)] = float(i);
    std::vector<Vector3f> strip(static_cast<size_t>(count) + 1);
    std::vector<uint8_t> out(size_t(ComputeLineVertexCount(count + 1, false, *parameters)) * sizeof(LineVertex));
    int tail = 0;
    float now = float(count);
    for (auto _ : state)
    {
        // Expire the oldest, record the newest in its slot.
        times[size_t(tail)] = now;
        ring[size_t(tail)] = Vector3f(now * 0.1f, std::sin(now * 0.05f) * 3.0f, -10.0f);
        tail = (tail + 1) % count;
        now += 1.0f;
        strip[0] = Vector3f(now * 0.1f, 0.0f, -10.0f);
        for (int k = 0; k < count; ++k)
            strip[size_t(count - k)] = ring[size_t((tail + k) % count)];
        BuildLineGeometry(out.data(), *parameters, Matrix4x4f::identity, Matrix4x4f::identity, strip.data(), count + 1, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    parameters->Release();
}
BENCHMARK(BM_TrailFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

std::vector<Vector3f> NoisyPolyline()
{
    std::mt19937 engine(20270101);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<Vector3f> points = WavyPoints(kSimplifyPoints);
    for (Vector3f& p : points)
        p.y += noise(engine);
    return points;
}

// The peer: the textbook recursion, the farthest point from the chord in 3D.
void SimplifyRecursive(const std::vector<Vector3f>& points, int first, int last, float toleranceSquared, std::vector<int>& keep)
{
    const Vector3f a = points[size_t(first)], b = points[size_t(last)];
    const Vector3f ab = b - a;
    const float lengthSquared = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    float farthest = -1.0f;
    int index = -1;
    for (int i = first + 1; i < last; ++i)
    {
        const Vector3f ap = points[size_t(i)] - a;
        const float t = lengthSquared > 0.0f ? (ap.x * ab.x + ap.y * ab.y + ap.z * ab.z) / lengthSquared : 0.0f;
        const Vector3f d = ap - ab * t;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (distance > farthest)
        {
            farthest = distance;
            index = i;
        }
    }
    if (index >= 0 && farthest > toleranceSquared)
    {
        SimplifyRecursive(points, first, index, toleranceSquared, keep);
        keep.push_back(index);
        SimplifyRecursive(points, index, last, toleranceSquared, keep);
    }
}

void BM_Simplify(benchmark::State& state)
{
    const std::vector<Vector3f> points = NoisyPolyline();
    dynamic_array<int32_t> kept(kMemTempAlloc);
    for (auto _ : state)
    {
        kept.clear();
        ComputePointsToKeep3D(points.data(), kSimplifyPoints, 0.1f, kept);
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["kept"] = double(kept.size());
}
BENCHMARK(BM_Simplify)->Unit(benchmark::kMicrosecond);

void BM_SimplifyPeerRecursive(benchmark::State& state)
{
    const std::vector<Vector3f> points = NoisyPolyline();
    std::vector<int> kept;
    for (auto _ : state)
    {
        kept.clear();
        kept.push_back(0);
        SimplifyRecursive(points, 0, kSimplifyPoints - 1, 0.01f, kept);
        kept.push_back(kSimplifyPoints - 1);
        benchmark::DoNotOptimize(kept.data());
    }
    state.counters["kept"] = double(kept.size());
}
BENCHMARK(BM_SimplifyPeerRecursive)->Unit(benchmark::kMicrosecond);

class LinesRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_LineBuilder", Time("BM_LineBuilder"), "BM_LineBuilderPeerMemcpy", Time("BM_LineBuilderPeerMemcpy"));
        PrintRatio("BM_LineBuilder", Time("BM_LineBuilder"), "BM_LineBuilderPeerPlainStrip",
            Time("BM_LineBuilderPeerPlainStrip"));
        PrintRatio("BM_Simplify", Time("BM_Simplify"), "BM_SimplifyPeerRecursive", Time("BM_SimplifyPeerRecursive"));
        const double small = Time("BM_TrailFrame/1000"), large = Time("BM_TrailFrame/10000");
        if (small > 0.0 && large > 0.0)
            std::printf("trail per point 10000 / 1000: %.2f\n", (large / 10000.0) / (small / 1000.0));
    }
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The builder reads the device's colour byte order from the capabilities, which a player
    // makes at start-up: without them every strip build read through a null pointer.
    CreateGpuCapabilities();
    LinesRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    DestroyGpuCapabilities();
    return 0;
}
