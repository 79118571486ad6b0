// Recalculated normals and tangents of a 65,535-vertex grid (257 x 255, gently curved so no
// normal is trivial) against straightforward single-pass loops over plain arrays of the same
// positions, uvs and triangles: the peers show what the mesh's reading, triangle gathering and
// double-precision, angle-weighted tangent accumulation cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

namespace
{
// Times normal and tangent recalculation on a curved grid, each beside a simple loop over plain
// arrays. The grid is built once and shared: the mesh benchmarks copy it into a Mesh, while the
// peers read the arrays directly. Each benchmark does its set-up before its timed loop and reports
// vertices per second. The two registrations at the end pair each mesh benchmark with its peer.
constexpr uint32_t kDerivedGridColumns = 257;
constexpr uint32_t kDerivedGridRows = 255;  // 65,535 vertices

struct DerivedGridArrays
{
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<uint32_t> triangles;
};

// The static is filled on the first call and read-only afterwards. Each benchmark reaches it
// before its timed loop, so building the grid is not measured.
const DerivedGridArrays& GetDerivedGridArrays()
{
    static const DerivedGridArrays grid = [] {
        DerivedGridArrays made;
        for (uint32_t y = 0; y < kDerivedGridRows; ++y)
            for (uint32_t x = 0; x < kDerivedGridColumns; ++x)
            {
                // Dividing by one less than the count makes u and v reach exactly 1 at the last
                // column and row.
                const float u = float(x) / float(kDerivedGridColumns - 1), v = float(y) / float(kDerivedGridRows - 1);
                made.positions.emplace_back(float(x), float(y), 8.0f * std::sin(u * 6.0f) * std::cos(v * 4.0f));
                made.uvs.emplace_back(u, v);
            }
        // Stops one short of the last row and column, since each cell also reads the vertices to
        // its right and above: 256 x 254 cells, 130,048 triangles.
        for (uint32_t y = 0; y + 1 < kDerivedGridRows; ++y)
            for (uint32_t x = 0; x + 1 < kDerivedGridColumns; ++x)
            {
                // The first cell has a = 0, b = 1, c = 257 and d = 258, giving triangles (0, 1,
                // 257) and (257, 1, 258). Both wind the same way, so their normals agree and add
                // up at the shared edge instead of cancelling.
                const uint32_t a = y * kDerivedGridColumns + x, b = a + 1, c = a + kDerivedGridColumns, d = c + 1;
                for (uint32_t index : {a, b, c, c, b, d})
                    made.triangles.push_back(index);
            }
        return made;
    }();
    return grid;
}

// The caller owns the mesh and destroys it. Normals are allocated but not copied from the grid;
// the recalculation at the end fills them, so the mesh has them before tangents are timed.
Mesh* MakeDerivedGridMesh()
{
    const DerivedGridArrays& grid = GetDerivedGridArrays();
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const uint32_t count = uint32_t(grid.positions.size());
    mesh->ResizeVertices(count, VertexChannelBit(kVertexChannelVertex) | VertexChannelBit(kVertexChannelNormal) |
            VertexChannelBit(kVertexChannelTexCoord0));
    VertexData& data = mesh->GetGeometry().m_VertexData;
    for (uint32_t v = 0; v < count; ++v)
    {
        std::memcpy(data.GetChannelDataPtr(kVertexChannelVertex) + size_t(v) * data.GetChannelStride(kVertexChannelVertex),
            &grid.positions[v], sizeof(Vector3f));
        std::memcpy(data.GetChannelDataPtr(kVertexChannelTexCoord0) + size_t(v) * data.GetChannelStride(kVertexChannelTexCoord0),
            &grid.uvs[v], sizeof(Vector2f));
    }
    mesh->SetIndices32(grid.triangles.data(), uint32_t(grid.triangles.size()), 0, kPrimitiveTriangles, false);
    mesh->RecalculateNormals();
    return mesh;
}

void BM_MeshRecalculateNormals(benchmark::State& state)
{
    Mesh* mesh = MakeDerivedGridMesh();
    for (auto _ : state)
    {
        mesh->RecalculateNormals();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh->GetVertexCount());
    DestroyObjectInstance(mesh);
}
BENCHMARK(BM_MeshRecalculateNormals)->Unit(benchmark::kMicrosecond);

void BM_MeshRecalculateNormalsSinglePassPeer(benchmark::State& state)
{
    const DerivedGridArrays& grid = GetDerivedGridArrays();
    std::vector<Vector3f> normals(grid.positions.size());
    for (auto _ : state)
    {
        // The sums accumulate with +=, so without this reset each iteration would add to the
        // previous result.
        std::fill(normals.begin(), normals.end(), Vector3f(0, 0, 0));
        for (size_t t = 0; t < grid.triangles.size(); t += 3)
        {
            const uint32_t a = grid.triangles[t], b = grid.triangles[t + 1], c = grid.triangles[t + 2];
            // Left unnormalised on purpose of weighting: the cross product's length is twice the
            // triangle's area, so larger faces pull a shared vertex's normal further their way.
            const Vector3f face = Cross(grid.positions[b] - grid.positions[a], grid.positions[c] - grid.positions[a]);
            normals[a] += face;
            normals[b] += face;
            normals[c] += face;
        }
        for (Vector3f& normal : normals)
        {
            const float length = Magnitude(normal);
            // A vertex whose faces sum to zero keeps a zero normal; dividing by the length would
            // give NaN.
            normal = length > 0.0f ? normal / length : Vector3f(0, 0, 0);
        }
        benchmark::DoNotOptimize(normals.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(normals.size()));
}
BENCHMARK(BM_MeshRecalculateNormalsSinglePassPeer)->Unit(benchmark::kMicrosecond);

void BM_MeshRecalculateTangents(benchmark::State& state)
{
    Mesh* mesh = MakeDerivedGridMesh();
    for (auto _ : state)
    {
        mesh->RecalculateTangents();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * mesh->GetVertexCount());
    DestroyObjectInstance(mesh);
}
BENCHMARK(BM_MeshRecalculateTangents)->Unit(benchmark::kMicrosecond);

// Float sums of the uv-space tangent and bitangent per triangle, then Gram-Schmidt per vertex.
void BM_MeshRecalculateTangentsSinglePassPeer(benchmark::State& state)
{
    const DerivedGridArrays& grid = GetDerivedGridArrays();
    const size_t count = grid.positions.size();
    // Every vertex uses +Z as its normal instead of the curved surface's, so the orthogonalisation
    // below removes just the z part of each tangent sum.
    std::vector<Vector3f> normals(count, Vector3f(0, 0, 1)), tangentSums(count), bitangentSums(count);
    std::vector<float> tangents(count * 4);
    for (auto _ : state)
    {
        std::fill(tangentSums.begin(), tangentSums.end(), Vector3f(0, 0, 0));
        std::fill(bitangentSums.begin(), bitangentSums.end(), Vector3f(0, 0, 0));
        for (size_t t = 0; t < grid.triangles.size(); t += 3)
        {
            const uint32_t a = grid.triangles[t], b = grid.triangles[t + 1], c = grid.triangles[t + 2];
            const Vector3f e1 = grid.positions[b] - grid.positions[a], e2 = grid.positions[c] - grid.positions[a];
            const float s1 = grid.uvs[b].x - grid.uvs[a].x, t1 = grid.uvs[b].y - grid.uvs[a].y;
            const float s2 = grid.uvs[c].x - grid.uvs[a].x, t2 = grid.uvs[c].y - grid.uvs[a].y;
            // Twice the signed uv area of the triangle. For the first one s1 = 1/256, t2 = 1/254
            // and the other two terms are 0, so det is about 1.5e-5, well above the cut-off.
            // Triangles with almost no uv area are skipped, as the division would blow up.
            const float det = s1 * t2 - s2 * t1;
            if (std::fabs(det) < 1e-8f)
                continue;
            // Solves e1 = s1 * T + t1 * B and e2 = s2 * T + t2 * B for T and B. In the first
            // triangle this reduces to T = e1 * 256 and B = e2 * 254, the change in position per
            // unit of u and of v.
            const Vector3f tangent = (e1 * t2 - e2 * t1) / det, bitangent = (e2 * s1 - e1 * s2) / det;
            // Each corner receives the full vectors, with no weighting by corner angle.
            for (uint32_t corner : {a, b, c})
            {
                tangentSums[corner] += tangent;
                bitangentSums[corner] += bitangent;
            }
        }
        for (size_t v = 0; v < count; ++v)
        {
            const Vector3f& n = normals[v];
            const Vector3f orthogonal = NormalizeSafe(tangentSums[v] - n * Dot(n, tangentSums[v]), Vector3f(1, 0, 0));
            tangents[v * 4] = orthogonal.x;
            tangents[v * 4 + 1] = orthogonal.y;
            tangents[v * 4 + 2] = orthogonal.z;
            // The w component stores handedness: +1 when the normal crossed with the tangent
            // points along the summed bitangent, otherwise -1, including when the dot product is
            // exactly 0. A mirrored uv mapping flips it.
            tangents[v * 4 + 3] = Dot(Cross(n, orthogonal), bitangentSums[v]) > 0.0f ? 1.0f : -1.0f;
        }
        benchmark::DoNotOptimize(tangents.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}
BENCHMARK(BM_MeshRecalculateTangentsSinglePassPeer)->Unit(benchmark::kMicrosecond);

// Initialised before main runs the benchmarks. The strings have to match the benchmark function
// names, so rename both together.
const bool kDerivedNormalsRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_MeshRecalculateNormals", "BM_MeshRecalculateNormalsSinglePassPeer");
const bool kDerivedTangentsRatio =
    BenchmarkTimesReporter::RegisterRatio("BM_MeshRecalculateTangents", "BM_MeshRecalculateTangentsSinglePassPeer");
} // namespace
