// Mesh particle and trail vertex writing against their peers in the same run; the reporter prints
// each ratio of processor times, writer over peer:
// - 2,000 copies of a 24-vertex mesh with normals, colours and one texture set through the mesh
//   vertex writer against a copy of the same output bytes ("BM_MeshWriterCopyPeer", aim: at most 3);
// - 1,000 particle trails of 32 points against the line builder writing the same strips as the
//   trail renderer does ("BM_TrailLineBuilderPeer", aim: at most 1.5).
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "Runtime/Math/Random.h"
#include "Runtime/Particles/Geometry/ParticleMeshVertexWriter.h"
#include "Runtime/Particles/Geometry/ParticleTrailGeometry.h"
#include "Runtime/Particles/Storage/ParticleSystemParticles.h"
#include "Runtime/Particles/Streams/ParticleVertexStreamWriter.h"
#include "Runtime/Rendering/Lines/LineGeometryBuilder.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"

namespace
{
// Compares two vertex writers with simpler or established work that produces a comparable amount
// of output. Each peer benchmark stores its mean thread time per pass in a global, and the writer
// benchmark that follows divides its own time by that value and reports the quotient as a counter.
// Registration order therefore matters: a peer has to run before its writer. When the peer did not
// run, for example because a filter left it out, the global is still zero and the writer reports
// no quotient. Inputs are built before timing starts, and passes overwrite the same output
// buffers.
constexpr uint32_t kMeshCopies = 2000;
constexpr uint32_t kMeshVertices = 24;
constexpr uint32_t kTrails = 1000;
constexpr uint32_t kTrailPoints = 32;

// Reads the processor time of the calling thread, so time spent waiting or descheduled is not
// counted, nor is work done on other threads.
double MeshTrailThreadNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Returns mean nanoseconds per pass. The clock is read only before and after the whole loop, which
// keeps its cost from being added to every iteration; the state's own timing runs as usual
// alongside it.
template<typename Pass>
double TimeMeshTrailPasses(benchmark::State& state, Pass&& pass)
{
    const double start = MeshTrailThreadNanoseconds();
    for (auto _ : state)
        pass();
    return (MeshTrailThreadNanoseconds() - start) / double(state.iterations());
}

// Shared setup for the mesh writer and its copy peer, so both work with an output of exactly the
// same size. It owns one reference to the particles, given back in the destructor, and the
// destinations are filled from those particles after they reach their final size.
struct MeshWriterBench
{
    VertexData mesh;
    ParticleSystemParticles* particles = ParticleSystemParticles::Create(kMemParticles);
    ParticleStreamDestinations destinations;
    uint8_t streams[kParticleVertexStreamListBytes];
    std::vector<float> out;
    uint32_t stride = 0;

    MeshWriterBench()
    {
        const uint32_t mask = VertexChannelBit(kVertexChannelVertex) | VertexChannelBit(kVertexChannelNormal) |
            VertexChannelBit(kVertexChannelColor) | VertexChannelBit(kVertexChannelTexCoord0);
        // All four channels go into stream 0; the other streams stay empty.
        const uint32_t masks[kMaxVertexStreams] = {mask, 0, 0, 0};
        mesh.Resize(kMeshVertices, mask, 0, masks, kDefaultChannelFormats);
        // A mesh's values: floats in [-1, 1] and colour bytes. Random bytes taken as floats are
        // partly denormal, whose arithmetic the processor runs far slower; no mesh holds those.
        Rand random(7);
        // Fills every byte first, which gives the colours their values; the loop below then
        // replaces the float channels.
        for (size_t k = 0; k < mesh.GetDataSize(); ++k)
            mesh.GetDataPtr()[k] = uint8_t(random.Get());
        for (const int channel : {kVertexChannelVertex, kVertexChannelNormal, kVertexChannelTexCoord0})
        {
            // Texture coordinates have two floats a vertex, positions and normals three; writing
            // three for the former would run into neighbouring data.
            const int dimension = channel == kVertexChannelTexCoord0 ? 2 : 3;
            for (uint32_t j = 0; j < kMeshVertices; ++j)
            {
                float* values = reinterpret_cast<float*>(mesh.GetChannelDataPtr(channel) + j * mesh.GetChannelStride(channel));
                for (int d = 0; d < dimension; ++d)
                    values[d] = 2.0f * random.GetFloat() - 1.0f;
            }
        }
        particles->ReserveForCount(kMeshCopies);
        particles->Resize(kMeshCopies);
        // Every entry starts as the end marker, so the three entries copied in next are followed
        // by a terminator whatever the length of the array.
        std::memset(streams, kParticleVertexStreamEnd, sizeof(streams));
        const uint8_t list[3] = {kParticleStreamPosition, kParticleStreamNormal, kParticleStreamColor};
        std::memcpy(streams, list, sizeof(list));
        WriteParticleVertexStreams(streams, nullptr, 1, false, 0.0f, *particles, nullptr, destinations);
        stride = GetMeshParticleVertexStride(true, true, false, 1, false, 0);
        // The stride is in bytes and the buffer in floats, hence the division by 4. A stride of 36
        // bytes, for example, would give 2,000 × 24 × 36 / 4 = 432,000 floats.
        out.resize(size_t(kMeshCopies) * kMeshVertices * stride / 4);
    }
    ~MeshWriterBench() { particles->Release(); }
};

// Mean times left by the peers for the writer benchmarks. Zero means not measured; a benchmark run
// more than once to settle its iteration count leaves the value of its last run.
double g_MeshCopyNanoseconds = 0.0;
double g_TrailPeerNanoseconds = 0.0;

void BM_MeshWriterCopyPeer(benchmark::State& state)
{
    MeshWriterBench bench;
    // Sized from the bench's own output, so the copy keeps moving the same bytes if the vertex
    // layout changes.
    const std::vector<float> source(bench.out.size(), 1.0f);
    g_MeshCopyNanoseconds = TimeMeshTrailPasses(state, [&] {
        std::memcpy(bench.out.data(), source.data(), source.size() * sizeof(float));
        benchmark::DoNotOptimize(bench.out.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size() * sizeof(float)));
}
BENCHMARK(BM_MeshWriterCopyPeer)->Unit(benchmark::kMicrosecond);

void BM_MeshWriter(benchmark::State& state)
{
    MeshWriterBench bench;
    ParticleMeshVertexInput in;
    in.mesh = &bench.mesh;
    in.texCoordSets = 1;
    in.particles = bench.particles;
    in.destinations = &bench.destinations;
    in.matrix.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    // As the mesh generator does: the mesh's channels are found once, not per particle.
    ParticleMeshChannels channels;
    PrepareMeshParticleChannels(bench.mesh, channels);
    in.channels = &channels;
    // The writer is chosen once for the whole run, so the pass measures the calls through it and
    // not the selection.
    const ParticleMeshVertexWriter writer = SelectMeshVertexWriter(false, bench.destinations);
    const double nanoseconds = TimeMeshTrailPasses(state, [&] {
        // Starts again at the front of the buffer in every pass and is then carried from particle
        // to particle, so the copies go one after another.
        float* cursor = bench.out.data();
        for (uint32_t p = 0; p < kMeshCopies; ++p)
        {
            in.particleIndex = p;
            writer(in, cursor);
        }
        benchmark::DoNotOptimize(bench.out.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.out.size() * sizeof(float)));
    if (g_MeshCopyNanoseconds > 0.0)
        state.counters["x_copy"] = nanoseconds / g_MeshCopyNanoseconds;
}
BENCHMARK(BM_MeshWriter)->Unit(benchmark::kMicrosecond);

// A wavy path per trail, the same for the writer and its peer.
std::vector<Vector3f> TrailBenchPoints()
{
    // Trails lie back to back, so trail t starts at t × 32. Point 4 of trail 3 is (1.2, 0.4,
    // 5.03): 4 × 0.3, then 0.2 × (7 mod 5), then 5 + 0.03.
    std::vector<Vector3f> points(size_t(kTrails) * kTrailPoints);
    for (uint32_t t = 0; t < kTrails; ++t)
        for (uint32_t i = 0; i < kTrailPoints; ++i)
            points[size_t(t) * kTrailPoints + i] = Vector3f(float(i) * 0.3f, 0.2f * float((i + t) % 5), 5.0f + 0.01f * float(t));
    return points;
}

// Scratch arrays for one trail, with data holding raw pointers into the vectors. The vectors must
// keep their size and the object must outlive the calls that use data; one instance serves all the
// trails in turn.
struct TrailLineArrays
{
    std::vector<Vector4f> positions = std::vector<Vector4f>(kTrailPoints);
    std::vector<float> lengths = std::vector<float>(kTrailPoints);
    std::vector<float> ratios = std::vector<float>(kTrailPoints);
    std::vector<Vector2f> sides = std::vector<Vector2f>(kTrailPoints);
    std::vector<Vector2f> miters = std::vector<Vector2f>(kTrailPoints);
    LineBuildData data;
    TrailLineArrays()
    {
        data.positions = positions.data();
        data.lengths = lengths.data();
        data.screenRatios = ratios.data();
        data.sides = sides.data();
        data.miters = miters.data();
    }
};

void BM_TrailLineBuilderPeer(benchmark::State& state)
{
    const std::vector<Vector3f> points = TrailBenchPoints();
    LineParameters* parameters = LineParameters::Create(kMemDefault);
    // Asked of the line code with the same parameters and point count as the build below, so the
    // output offset of each trail matches what the builder is sized for.
    const int64_t perTrail = ComputeLineVertexCount(kTrailPoints, false, *parameters);
    std::vector<uint8_t> out(size_t(perTrail) * kTrails * LineParameters::kVertexStride);
    g_TrailPeerNanoseconds = TimeMeshTrailPasses(state, [&] {
        for (uint32_t t = 0; t < kTrails; ++t)
            BuildLineGeometry(out.data() + size_t(t) * size_t(perTrail) * LineParameters::kVertexStride, *parameters,
                Matrix4x4f::identity, Matrix4x4f::identity, points.data() + size_t(t) * kTrailPoints, kTrailPoints, false);
        benchmark::DoNotOptimize(out.data());
    });
    state.SetItemsProcessed(int64_t(state.iterations()) * perTrail * kTrails);
    parameters->Release();
}
BENCHMARK(BM_TrailLineBuilderPeer)->Unit(benchmark::kMicrosecond);

void BM_TrailWriter(benchmark::State& state)
{
    const std::vector<Vector3f> points = TrailBenchPoints();
    TrailLineArrays arrays;
    TrailVertexParams params;
    // Two vertices for each point and one further pair: (32 + 1) × 2 = 66 a trail, or 66,000 for
    // the 1,000 trails.
    const size_t perTrail = size_t(kTrailPoints + 1) * 2;
    std::vector<uint8_t> out(perTrail * kTrails * kParticleTrailVertexStride);
    const double nanoseconds = TimeMeshTrailPasses(state, [&] {
        // One cursor runs through all the trails of a pass, where the peer computes each trail's
        // address from its index.
        uint8_t* cursor = out.data();
        for (uint32_t t = 0; t < kTrails; ++t)
            WriteTrailVertices(cursor, arrays.data, params, Matrix4x4f::identity, Matrix4x4f::identity,
                points.data() + size_t(t) * kTrailPoints, kTrailPoints);
        benchmark::DoNotOptimize(out.data());
    });
    // Items are vertices here and in the peer, each with its own count per trail, so the item
    // rates stay meaningful even if the two counts differ.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(perTrail) * kTrails);
    if (g_TrailPeerNanoseconds > 0.0)
        state.counters["x_lines"] = nanoseconds / g_TrailPeerNanoseconds;
}
BENCHMARK(BM_TrailWriter)->Unit(benchmark::kMicrosecond);
} // namespace
