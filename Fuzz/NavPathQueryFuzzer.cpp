// A small polygon mesh described by the fuzz bytes (vertices, polygons with their neighbour codes,
// flags and areas), written by the tile writer and attached, then path searches with their
// corridors and corners, rays, slides, neighbourhoods, boundaries and wall distances between
// fuzz-chosen points with fuzz-chosen array sizes and iteration counts. Promise: no crash or
// hang, no access outside the output arrays (each exactly its stated size), every status either
// a success or a failure (or a running search), and "AI" back where it was at the end.
#include <cstdint>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"

namespace
{
// Masks off any other bits and demands exactly one of the three kinds. A status with none of them
// fails, and so does one that is both succeeded and failed.
void CheckStatus(NavStatus status)
{
    const NavStatus kinds = status & (kNavSucceeded | kNavFailed | kNavRunning);
    QUELT_FUZZ_CHECK(kinds == kNavSucceeded || kinds == kNavFailed || kinds == kNavRunning,
        "a status that is neither one success, one failure nor running");
}

Vector3f ConsumePoint(FuzzedDataProvider& input)
{
    // Mostly over the mesh, now and then not finite.
    if (input.ConsumeIntegralInRange<int>(0, 31) == 0)
        return Vector3f(input.ConsumeFloatingPoint<float>(), input.ConsumeFloatingPoint<float>(),
            input.ConsumeFloatingPoint<float>());
    // The mesh spans 0 to 40 on x and z and at most 8 * 0.5 = 4 m in height, so points also fall a
    // little outside it on every side.
    return Vector3f(input.ConsumeFloatingPointInRange<float>(-2.0f, 42.0f),
        input.ConsumeFloatingPointInRange<float>(-2.0f, 10.0f), input.ConsumeFloatingPointInRange<float>(-2.0f, 42.0f));
}

// No spare element is allocated, so a memory checker can catch a write just one past the stated
// maximum. Elements start zeroed, and count must not be negative. For 0 the data pointer may be
// null, which the queries then receive together with a maximum of 0.
template<typename T>
std::vector<T> ExactArray(int count)
{
    return std::vector<T>(size_t(count));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // At least 3 vertices and 1 polygon keep the "count - 1" upper limits below valid. The small
    // maxima make shared vertices and links between polygons likely.
    const int vertexCount = input.ConsumeIntegralInRange<int>(3, 24);
    const int polygonCount = input.ConsumeIntegralInRange<int>(1, 12);
    std::vector<uint16_t> vertices;
    for (int v = 0; v < vertexCount; ++v)
    {
        // Positions are independent, so vertices may coincide or lie in one line. At the cell
        // sizes below they reach 40 m across and 4 m up, inside the build bounds.
        vertices.push_back(input.ConsumeIntegralInRange<uint16_t>(0, 40));
        vertices.push_back(input.ConsumeIntegralInRange<uint16_t>(0, 8));
        vertices.push_back(input.ConsumeIntegralInRange<uint16_t>(0, 40));
    }
    std::vector<uint16_t> polygons;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> areas;
    // Values for sides without a neighbour. All have the top bit set, so none can be mistaken for
    // a polygon index, which is at most 11 here.
    static const uint16_t kBorderCodes[5] = {0x800F, 0x8000, 0x8001, 0x8002, 0x8003};
    for (int p = 0; p < polygonCount; ++p)
    {
        const int corners = input.ConsumeIntegralInRange<int>(3, 6);
        // Indices always lie inside the vertex array, but nothing makes the shape sensible: a
        // corner may repeat, and a polygon may be concave or have no surface.
        for (int s = 0; s < 6; ++s)
            polygons.push_back(s < corners ? input.ConsumeIntegralInRange<uint16_t>(0, uint16_t(vertexCount - 1)) : 0xFFFF);
        for (int s = 0; s < 6; ++s)
        {
            // Links need not be mutual: polygon 2 may name 5 while 5 names nobody, and a polygon
            // may name itself. Slots past the last corner never link.
            const bool linked = s < corners && input.ConsumeBool();
            polygons.push_back(linked ? input.ConsumeIntegralInRange<uint16_t>(0, uint16_t(polygonCount - 1))
                                      : kBorderCodes[input.ConsumeIntegralInRange<int>(0, 4)]);
        }
        const uint8_t area = input.ConsumeIntegralInRange<uint8_t>(0, 40);
        areas.push_back(area);
        // Areas go up to 40, so the mask keeps the shift below 32: area 35 sets bit 3. The other
        // half of the polygons get arbitrary flags, possibly none.
        flags.push_back(input.ConsumeBool() ? input.ConsumeIntegral<uint32_t>() : (1u << (area & 31u)));
    }
    TileBuildInput build;
    build.meshVertices = vertices.data();
    build.meshVertexCount = vertexCount;
    build.meshPolygons = polygons.data();
    build.polygonFlags = flags.data();
    build.polygonAreas = areas.data();
    build.polygonCount = polygonCount;
    build.slotsPerPolygon = 6;
    build.boundsMax[0] = 40.0f;
    build.boundsMax[1] = 5.0f;
    build.boundsMax[2] = 40.0f;
    build.cellSize = 1.0f;
    build.cellHeight = 0.5f;
    build.buildTree = input.ConsumeBool();

    const int64_t aiAtStart = GetMemoryLabelLiveBytes(kMemAI);
    {
        dynamic_array<uint8_t> blob(kMemAI);
        // Such a mesh may be refused by the writer here or by the store below; either ends the run
        // without a finding.
        if (!WriteTileBlob(build, blob))
            return 0;
        NavMeshTileStore store;
        NavMeshBuildSettings settings;
        settings.cellSize = 1.0f;
        // 40 cells of 1 m, the same width as the build bounds above.
        settings.tileSize = 40;
        const int32_t surface = store.CreateSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        // Kept because consumeRef builds polygon references from it and DetachTile needs it at the
        // end.
        NavRef tile = 0;
        if (NavFailed(store.AttachTile(blob.data(), int32_t(blob.size()), 0, surface, &tile)))
            return 0;
        // Declared after the store whose address it takes, so it is destroyed first.
        NavQuery query(&store, input.ConsumeIntegralInRange<int>(1, 256));
        NavAreaFilter filter;
        filter.requiredFlags = input.ConsumeBool() ? 0xFFFFFFFFu : input.ConsumeIntegral<uint32_t>();
        // Five picks in eight name a polygon index below polygonCount by putting it in the low
        // bits of the tile reference; the others are zero, an arbitrary 16-bit index, or a changed
        // generation.
        auto consumeRef = [&]() -> NavRef {
            switch (input.ConsumeIntegralInRange<int>(0, 7))
            {
            case 0: return 0;
            case 1: return tile | NavRef(input.ConsumeIntegral<uint16_t>()); // maybe past the polygons
            case 2: return tile + (NavRef(1) << 48);                         // a stale generation
            default: return tile | NavRef(input.ConsumeIntegralInRange<int>(0, polygonCount - 1));
            }
        };

        // The same query object serves every round, so whatever one search leaves behind is there
        // when the next begins.
        for (int round = 0; round < 6 && input.remaining_bytes() > 0; ++round)
        {
            // References and points are drawn independently, so a point often lies far from the
            // polygon it is paired with.
            const NavRef start = consumeRef();
            const NavRef end = consumeRef();
            const Vector3f a = ConsumePoint(input);
            const Vector3f b = ConsumePoint(input);

            NavStatus status = query.BeginPathSearch(start, end, a, b, filter);
            CheckStatus(status);
            // The cap is needed because a step may be given 0 iterations, and an exhausted input
            // gives 0 every time, which could leave the search running for good. At most 64 * 8 =
            // 512 iterations are asked for.
            for (int step = 0; step < 64 && (status & kNavRunning) != 0; ++step)
            {
                status = query.StepPathSearch(input.ConsumeIntegralInRange<int>(0, 8));
                CheckStatus(status);
            }
            int count = 0;
            // Called whatever the search came to: finished, failed at the start, or still running
            // when the steps ran out.
            CheckStatus(query.SealPathSearch(&count));
            // Drawn without regard to the sealed length, so the corridor may have to fit an array
            // too short for it, or one of no length.
            const int maxPath = input.ConsumeIntegralInRange<int>(0, 16);
            std::vector<NavRef> path = ExactArray<NavRef>(maxPath);
            CheckStatus(query.TakeCorridor(path.data(), &count, maxPath));
            // Must come before CornerPath, which is told to read count entries of path; a larger
            // count would send it past the array.
            QUELT_FUZZ_CHECK(count >= 0 && count <= maxPath, "a corridor longer than its array");

            const int maxPoints = input.ConsumeIntegralInRange<int>(0, 12);
            // All three corner arrays have the same length because a single maximum covers them.
            std::vector<Vector3f> points = ExactArray<Vector3f>(maxPoints);
            std::vector<uint8_t> pointFlags = ExactArray<uint8_t>(maxPoints);
            std::vector<NavRef> pointRefs = ExactArray<NavRef>(maxPoints);
            int pointCount = 0;
            CheckStatus(query.CornerPath(a, b, path.data(), count, points.data(), pointFlags.data(), pointRefs.data(),
                &pointCount, maxPoints));
            QUELT_FUZZ_CHECK(pointCount >= 0 && pointCount <= maxPoints, "more corners than the array holds");

            RayWalkResult hit{};
            const int maxRay = input.ConsumeIntegralInRange<int>(0, 16);
            std::vector<NavRef> crossed = ExactArray<NavRef>(maxRay);
            int crossedCount = 0;
            CheckStatus(query.WalkRay(start, a, b, filter, hit, crossed.data(), &crossedCount, maxRay));
            QUELT_FUZZ_CHECK(crossedCount >= 0 && crossedCount <= maxRay, "more crossed polygons than the array holds");

            const int maxVisited = input.ConsumeIntegralInRange<int>(0, 16);
            std::vector<NavRef> visited = ExactArray<NavRef>(maxVisited);
            int visitedCount = 0;
            Vector3f slid;
            // The slid position is not examined; the status and the visited count are what is
            // judged.
            CheckStatus(query.SlideAlongSurface(start, a, b, filter, slid, visited.data(), &visitedCount, maxVisited));
            QUELT_FUZZ_CHECK(visitedCount >= 0 && visitedCount <= maxVisited, "more visited polygons than the array holds");

            const int maxLocal = input.ConsumeIntegralInRange<int>(0, 16);
            // Polygons and their parents share one maximum, so both arrays need that length.
            std::vector<NavRef> local = ExactArray<NavRef>(maxLocal);
            std::vector<NavRef> parents = ExactArray<NavRef>(maxLocal);
            int localCount = 0;
            CheckStatus(query.CollectLocalPolys(start, a, input.ConsumeFloatingPointInRange<float>(0.0f, 20.0f), filter,
                local.data(), parents.data(), &localCount, maxLocal));
            QUELT_FUZZ_CHECK(localCount >= 0 && localCount <= maxLocal, "more local polygons than the array holds");

            const int maxSegments = input.ConsumeIntegralInRange<int>(0, 24);
            // The maximum counts segments, not floats: 24 segments need 144 floats. The reference
            // array is withheld in about half the calls, to cover the null case.
            std::vector<float> segments = ExactArray<float>(maxSegments * 6);
            std::vector<NavRef> segmentRefs = ExactArray<NavRef>(maxSegments);
            int segmentCount = 0;
            CheckStatus(query.PolyBoundarySegments(start, filter, segments.data(),
                input.ConsumeBool() ? segmentRefs.data() : nullptr, &segmentCount, maxSegments));
            QUELT_FUZZ_CHECK(segmentCount >= 0 && segmentCount <= maxSegments, "more segments than the array holds");

            float distance = 0.0f;
            Vector3f wallPoint, wallNormal;
            CheckStatus(query.NearestWall(start, a, filter, distance, wallPoint, wallNormal, nullptr));
        }
        // No query call follows, so nothing uses the tile's references after this.
        store.DetachTile(tile, surface, nullptr, nullptr);
    }
    // Compared once the block has closed, so the blob, the store and the query have already
    // released what they held.
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAI) == aiAtStart, "\"AI\" bytes left behind");
    return 0;
}
