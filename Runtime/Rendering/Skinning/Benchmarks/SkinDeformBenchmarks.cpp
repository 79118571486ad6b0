// CPU skinning of 65,535 vertices with four bones per vertex (position, normal and tangent, the
// tree's 40-byte stream 0) through DeformSkinnedMesh, against a plain scalar loop of the same
// arithmetic and against memcpy of the 112 bytes per vertex the skinning must move (source, output
// and weights); and blend-shape deformation with deltas on 0, 1, 10 and 100 % of the vertices,
// whose cost above the copy follows the number of deltas. Items are vertices: the table's rate is
// vertices per second on one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Player/Geometry/BoneWeights4.h"
#include "Runtime/Rendering/Meshes/BlendShapeData.h"
#include "Runtime/Rendering/Skinning/SkinMeshInfo.h"

namespace
{
// One data set, built on first use, feeds the skinning and blend-shape benchmarks: random source
// vertices, weights and bones that are only read after construction, and one output buffer that
// each of them overwrites. MakeSkinBenchRecord points a deformation record at these buffers, the
// timed loop deforms that same record again and again, and the record is released after the loop.
// The scalar loop reads the same data without a record, while the memcpy benchmark moves buffers
// of its own. Each benchmark counts 65,535 items per iteration, so their rates compare directly.
constexpr int32_t kSkinBenchVertexCount = 65535;
constexpr int32_t kSkinBenchBoneCount = 60;
constexpr int32_t kSkinBenchStride = 40;
// 40 bytes read, 40 written and 32 of weights make 112. The assertion below stops the build if the
// size of BoneWeights4 or the stride changes, since the bandwidth comparison is stated for 112
// bytes.
constexpr size_t kSkinBenchBytesPerVertex = 2 * kSkinBenchStride + sizeof(BoneWeights4);
static_assert(kSkinBenchBytesPerVertex == 112);

struct SkinBenchData
{
    // Ten floats per vertex: position in 0 to 2, normal in 3 to 5, tangent in 6 to 9.
    std::vector<float> source;
    std::vector<float> output;
    std::vector<BoneWeights4> weights;
    std::vector<Matrix4x4f> bones;

    // `output` takes its size from `source`, so `source` must stay declared before it: members are
    // initialized in declaration order.
    SkinBenchData()
        : source(size_t(kSkinBenchVertexCount) * 10), output(source.size()), weights(size_t(kSkinBenchVertexCount)),
          bones(size_t(kSkinBenchBoneCount), Matrix4x4f::identity)
    {
        // The fixed seed repeats the same data in each run of one build, so timings of separate
        // runs stay comparable.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::uniform_int_distribution<int32_t> bone(0, kSkinBenchBoneCount - 1);
        for (float& f : source)
            f = value(random);
        for (BoneWeights4& w : weights)
        {
            // Each raw weight is at least 0.05, so the sum is at least 0.2 and the division below
            // is by a nonzero number. Afterwards the four weights add up to 1, apart from
            // rounding. One vertex may draw the same bone twice.
            float sum = 0;
            for (int k = 0; k < 4; ++k)
            {
                w.boneIndex[k] = bone(random);
                w.weight[k] = 0.05f + std::abs(value(random));
                sum += w.weight[k];
            }
            for (float& x : w.weight)
                x /= sum;
        }
        // Only the first three columns become random; elements 12 to 15 keep the identity's
        // values, so the translation is zero but is still computed.
        for (Matrix4x4f& m : bones)
            for (int e = 0; e < 12; ++e)
                m.m_Data[e] = value(random);
    }
};

SkinBenchData& GetSkinBenchData()
{
    // Callers fetch the data before their timed loop, so the cost of building it is not measured.
    static SkinBenchData data;
    return data;
}

// The record borrows the vectors of `data`, which must outlive it; only the matrices are copied,
// into the room created for `boneCount` of them. With `boneCount` 0 no weights or matrices are set
// and the deformation copies vertices instead of skinning them.
SkinMeshInfo* MakeSkinBenchRecord(SkinBenchData& data, int32_t boneCount, int32_t blendShapeCount)
{
    SkinMeshInfo* info = CreateSkinMeshInfo(boneCount, blendShapeCount, false);
    // The record is deformed once per iteration, so it has to survive each call; the benchmark
    // releases it itself.
    info->releaseAfterDeform = false;
    info->sourceVertices = data.source.data();
    info->output = data.output.data();
    info->vertexCount = kSkinBenchVertexCount;
    info->inputStride = info->outputStride = kSkinBenchStride;
    info->normalOffset = 12;
    info->tangentOffset = 24;
    info->hasNormals = info->hasTangents = true;
    info->boneCount = boneCount;
    if (boneCount > 0)
    {
        info->bonesPerVertex = 4;
        info->boneWeights = data.weights.data();
        std::memcpy(info->skinMatrices, data.bones.data(), sizeof(Matrix4x4f) * size_t(boneCount));
    }
    info->blendShapeCount = blendShapeCount;
    return info;
}

void BM_SkinEngine4Bones(benchmark::State& state)
{
    SkinBenchData& data = GetSkinBenchData();
    SkinMeshInfo* info = MakeSkinBenchRecord(data, kSkinBenchBoneCount, 0);
    for (auto _ : state)
    {
        DeformSkinnedMesh(*info);
        // Marks the output as used and memory as changed, so the compiler cannot drop the writes
        // of an iteration.
        benchmark::DoNotOptimize(data.output.data());
        benchmark::ClobberMemory();
    }
    ReleaseSkinMeshInfo(info);
    state.SetItemsProcessed(state.iterations() * kSkinBenchVertexCount);
}

// The same arithmetic written plainly: blend the matrix, transform position, normal and tangent.
void BM_SkinPlainScalarLoop4Bones(benchmark::State& state)
{
    SkinBenchData& data = GetSkinBenchData();
    for (auto _ : state)
    {
        const float* src = data.source.data();
        float* dst = data.output.data();
        for (int32_t v = 0; v < kSkinBenchVertexCount; ++v, src += 10, dst += 10)
        {
            const BoneWeights4& w = data.weights[size_t(v)];
            float m[16] = {};
            for (int k = 0; k < 4; ++k)
            {
                const float* b = data.bones[size_t(w.boneIndex[k])].m_Data;
                for (int e = 0; e < 16; ++e)
                    m[e] += w.weight[k] * b[e];
            }
            // Only the position takes the translation in elements 12 to 14. Normal and tangent get
            // the blended rotation and scale and are not normalized again.
            for (int r = 0; r < 3; ++r)
            {
                dst[r] = m[r] * src[0] + m[4 + r] * src[1] + m[8 + r] * src[2] + m[12 + r];
                dst[3 + r] = m[r] * src[3] + m[4 + r] * src[4] + m[8 + r] * src[5];
                dst[6 + r] = m[r] * src[6] + m[4 + r] * src[7] + m[8 + r] * src[8];
            }
            // The tangent's fourth float is no direction component and passes through unchanged.
            dst[9] = src[9];
        }
        benchmark::DoNotOptimize(data.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinBenchVertexCount);
}

void BM_SkinBandwidthMemcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kSkinBenchVertexCount) * kSkinBenchBytesPerVertex;
    // Both vectors are filled here, so their pages are already touched when timing starts.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSkinBenchVertexCount);
}

// One channel, one frame, deltas on `percent` % of the vertices spread evenly; blend shapes only.
void BM_BlendShapesEngine(benchmark::State& state)
{
    SkinBenchData& data = GetSkinBenchData();
    const int64_t percent = state.range(0);
    BlendShapeData shapes;
    // The distance between changed vertices: 1 % gives step 100 and 656 deltas, 10 % gives step 10
    // and 6,554, 100 % gives step 1 and 65,535. The 0 guards the division and means no deltas at
    // all. A percentage that does not divide 100 is rounded: 30 would give step 3, a third of the
    // vertices.
    const int32_t step = percent > 0 ? int32_t(100 / percent) : 0;
    if (step > 0)
    {
        for (int32_t v = 0; v < kSkinBenchVertexCount; v += step)
        {
            BlendShapeVertex delta;
            delta.vertex = Vector3f(0.01f, 0.02f, 0.03f);
            delta.normal = Vector3f(0.001f, 0, 0);
            // The loop adds the records in ascending index order, the order the binary search of
            // ApplyBlendShapesToVertices depends on.
            delta.index = uint32_t(v);
            shapes.vertices.push_back(delta);
        }
    }
    MeshBlendShape frame;
    frame.vertexCount = uint32_t(shapes.vertices.size());
    frame.hasNormals = true;
    shapes.shapes.push_back(frame);
    shapes.fullWeights.push_back(100.0f);
    MeshBlendShapeChannel channel;
    channel.frameCount = 1;
    shapes.channels.push_back(channel);

    // No bones: each iteration copies the source to scratch, adds the deltas and copies the
    // scratch to the output. The run with 0 % therefore measures the copies alone.
    SkinMeshInfo* info = MakeSkinBenchRecord(data, 0, 1);
    info->blendShapeData = &shapes;
    // Half of the frame's full weight of 100, so each delta is added at 0.5: x moves by 0.005.
    info->blendShapeWeights[0] = 50.0f;
    for (auto _ : state)
    {
        DeformSkinnedMesh(*info);
        benchmark::DoNotOptimize(data.output.data());
        benchmark::ClobberMemory();
    }
    ReleaseSkinMeshInfo(info);
    state.counters["deltas"] = double(shapes.vertices.size());
    state.SetItemsProcessed(state.iterations() * kSkinBenchVertexCount);
}
} // namespace

BENCHMARK(BM_SkinEngine4Bones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinPlainScalarLoop4Bones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinBandwidthMemcpy)->Unit(benchmark::kMicrosecond);
// The arguments become name suffixes such as "/10", by which the program's reporter looks up the
// times.
BENCHMARK(BM_BlendShapesEngine)->Arg(0)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
