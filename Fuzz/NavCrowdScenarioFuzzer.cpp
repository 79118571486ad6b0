// A fuzz-built floor tile (a grid of quads with fuzz holes, heights and areas) under a bare crowd,
// then a fuzz-driven sequence of crowd operations: agents added and removed (stale and made-up
// handles too), move targets, parameter changes with arbitrary floats, velocities, stops, moves,
// filters, obstacles, settings, and runs of 1 to 60 updates with time steps in [0, 0.1]. Promise:
// no crash, hang or access outside an array, no NaN or infinite position ever reaches an agent,
// handles of removed agents never resolve, and "AI" back where it was at the end.
#include <cmath>
#include <cstdint>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"

namespace
{
// Must stay at 8 or below: WriteFuzzFloor keeps one hole bit per quad in a 64-bit mask, and 8 x 8
// uses all 64 bits. The tile bounds and the tile size in the settings are derived from it as well.
constexpr int kFuzzFloorQuads = 8;

// An 8 x 8 grid of 2 m quads, some left out, vertex heights and areas from the input.
bool WriteFuzzFloor(FuzzedDataProvider& input, dynamic_array<uint8_t>& blob)
{
    // A bit survives the AND only if both draws set it, so about one quad in four becomes a hole.
    // With a single draw half the floor would be missing and few paths would connect. An exhausted
    // input gives 0, the full floor.
    const uint64_t holes = input.ConsumeIntegral<uint64_t>() & input.ConsumeIntegral<uint64_t>();
    std::vector<uint16_t> vertices;
    // 9 x 9 = 81 vertices in cell units, x running fastest, so vertex (x, z) sits at x + z * 9.
    // Heights of 0 to 3 cells of 0.5 m reach 1.5 m, under the 4 m upper bound set below.
    for (int z = 0; z <= kFuzzFloorQuads; ++z)
        for (int x = 0; x <= kFuzzFloorQuads; ++x)
            vertices.insert(vertices.end(), {uint16_t(x * 2), input.ConsumeIntegralInRange<uint16_t>(0, 3), uint16_t(z * 2)});
    auto index = [](int x, int z) { return x + z * kFuzzFloorQuads; };
    // The range tests have to come before the shift: index(-1, 0) would shift by a negative count,
    // and index(8, 0) would alias quad (0, 1).
    auto present = [&](int x, int z) {
        return x >= 0 && z >= 0 && x < kFuzzFloorQuads && z < kFuzzFloorQuads && ((holes >> index(x, z)) & 1u) == 0;
    };
    // Numbers are handed out in a pass of their own because a quad refers to its neighbours at x +
    // 1 and z + 1 before those are written. Holes keep -1 and take no number: if quad 0 is
    // missing, quad 1 becomes polygon 0.
    std::vector<int> polygonOf(kFuzzFloorQuads * kFuzzFloorQuads, -1);
    int polygonCount = 0;
    // Walks the quads in the same order as the writing loops below, which makes polygonOf the
    // polygon's actual place in the output arrays.
    for (int q = 0; q < kFuzzFloorQuads * kFuzzFloorQuads; ++q)
        if (present(q % kFuzzFloorQuads, q / kFuzzFloorQuads))
            polygonOf[size_t(q)] = polygonCount++;
    if (polygonCount == 0)
        return false;
    std::vector<uint16_t> polygons;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> areas;
    // Vertices per row, one more than quads per row. Quad (1, 0) therefore has corners 1, 10, 11
    // and 2.
    const uint16_t row = kFuzzFloorQuads + 1;
    for (int z = 0; z < kFuzzFloorQuads; ++z)
    {
        for (int x = 0; x < kFuzzFloorQuads; ++x)
        {
            if (!present(x, z))
                continue;
            const uint16_t corners[4] = {uint16_t(x + z * row), uint16_t(x + (z + 1) * row),
                uint16_t(x + 1 + (z + 1) * row), uint16_t(x + 1 + z * row)};
            // Entry s is the quad across the side from corner s to corner s + 1, so these tables
            // must follow the corner order: side 0 lies on the low x edge, side 1 on the high z
            // edge, and so on round.
            const int nx[4] = {x - 1, x, x + 1, x};
            const int nz[4] = {z, z + 1, z, z - 1};
            // Each polygon takes 12 values, six vertex slots and then six neighbour slots, to
            // match slotsPerPolygon = 6. A quad fills four of each.
            for (int s = 0; s < 6; ++s)
                polygons.push_back(s < 4 ? corners[s] : 0xFFFF);
            // Testing s < 4 first keeps nx and nz from being read past their end. Unused slots,
            // holes and the outer edge all get 0x800F.
            for (int s = 0; s < 6; ++s)
                polygons.push_back(s < 4 && present(nx[s], nz[s]) ? uint16_t(polygonOf[size_t(index(nx[s], nz[s]))])
                                                                  : uint16_t(0x800F));
            // The flag is the bit of the area number, area 2 giving flag 4, so a random filter
            // mask shuts out whole areas.
            const uint8_t area = input.ConsumeIntegralInRange<uint8_t>(0, 3);
            areas.push_back(area);
            flags.push_back(1u << area);
        }
    }
    // The build input only points into the vectors above, so they have to stay alive and unchanged
    // until WriteTileBlob returns.
    TileBuildInput build;
    build.meshVertices = vertices.data();
    build.meshVertexCount = int32_t(vertices.size() / 3);
    build.meshPolygons = polygons.data();
    build.polygonFlags = flags.data();
    build.polygonAreas = areas.data();
    build.polygonCount = polygonCount;
    build.slotsPerPolygon = 6;
    build.boundsMax[0] = 2.0f * kFuzzFloorQuads;
    build.boundsMax[1] = 4.0f;
    build.boundsMax[2] = 2.0f * kFuzzFloorQuads;
    build.cellSize = 1.0f;
    build.cellHeight = 0.5f;
    build.buildTree = input.ConsumeBool();
    return WriteTileBlob(build, blob);
}

// Mostly a plain value, now and then anything at all (NaN, infinities, huge).
float ConsumeWild(FuzzedDataProvider& input, float low, float high)
{
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
        return input.ConsumeFloatingPoint<float>();
    return input.ConsumeFloatingPointInRange<float>(low, high);
}

Vector3f ConsumeWildPoint(FuzzedDataProvider& input)
{
    // The floor covers 0 to 16 on x and z, so plain values also land up to 4 m outside it. Each
    // axis is drawn separately and can be wild while the others are ordinary.
    return Vector3f(ConsumeWild(input, -4.0f, 20.0f), ConsumeWild(input, -2.0f, 4.0f), ConsumeWild(input, -4.0f, 20.0f));
}

CrowdAgentParams ConsumeParams(FuzzedDataProvider& input)
{
    CrowdAgentParams params;
    // Plain ranges start at 0, which lets agents with no size, speed or acceleration come up. The
    // integer draws below span a full byte with no limit.
    params.radius = ConsumeWild(input, 0.0f, 2.0f);
    params.height = ConsumeWild(input, 0.0f, 4.0f);
    params.acceleration = ConsumeWild(input, 0.0f, 50.0f);
    params.speed = ConsumeWild(input, 0.0f, 10.0f);
    params.stoppingDistance = ConsumeWild(input, 0.0f, 2.0f);
    params.priority = input.ConsumeIntegral<uint8_t>();
    params.updateFlags = input.ConsumeIntegral<uint8_t>();
    params.obstacleAvoidanceType = input.ConsumeIntegral<uint8_t>();
    return params;
}

bool IsFinitePoint(const Vector3f& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Taken before the inner block so the final check measures a change, whatever else holds "AI"
    // memory already.
    const int64_t aiAtStart = GetMemoryLabelLiveBytes(kMemAI);
    {
        // Declaration order matters in this block: the crowd is given the store's address and is
        // destroyed before it, and the store goes before the blob it was attached from.
        dynamic_array<uint8_t> blob(kMemAI);
        if (!WriteFuzzFloor(input, blob))
            return 0;
        NavMeshTileStore store;
        NavMeshBuildSettings settings;
        // Has to agree with the tile that was written: 16 cells of 1 m match its 16 m bounds. Zero
        // origin and identity rotation keep tile and world coordinates equal, as ConsumeWildPoint
        // assumes.
        settings.cellSize = 1.0f;
        settings.tileSize = 2 * kFuzzFloorQuads;
        const int32_t surface = store.CreateSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        if (NavFailed(store.AttachTile(blob.data(), int32_t(blob.size()), 0, surface, nullptr)))
            return 0;
        CrowdManager crowd;
        QUELT_FUZZ_CHECK(crowd.Initialize(4) && crowd.InitQueries(&store, nullptr, 4096), "a crowd that cannot start");
        SetCrowdAvoidanceQualityLevels(crowd);

        // The harness's own model of the crowd. An agent handle moves from live to removed once
        // and stays there, while obstacles also keeps handles whose obstacle is gone.
        std::vector<CrowdHandle> live;
        std::vector<CrowdHandle> removed;
        std::vector<CrowdHandle> obstacles;
        // One pick in six is a stale handle, one in six an arbitrary number, the rest live. Empty
        // lists yield 0, the value AddAgent returns on refusal, which also keeps size() - 1 from
        // wrapping.
        auto pickAgent = [&]() -> CrowdHandle {
            switch (input.ConsumeIntegralInRange<int>(0, 5))
            {
            case 0: return removed.empty() ? 0 : removed[input.ConsumeIntegralInRange<size_t>(0, removed.size() - 1)];
            case 1: return input.ConsumeIntegral<uint64_t>();
            default: return live.empty() ? 0 : live[input.ConsumeIntegralInRange<size_t>(0, live.size() - 1)];
            }
        };
        // Looks every agent up afresh and keeps no pointer between operations. The removed list
        // only grows, but at most 64 steps bound it.
        auto checkAgents = [&]() {
            for (CrowdHandle handle : live)
            {
                const CrowdAgent* agent = crowd.GetAgent(handle);
                QUELT_FUZZ_CHECK(agent != nullptr, "a live agent's handle does not resolve");
                QUELT_FUZZ_CHECK(IsFinitePoint(agent->position), "an agent at a NaN or infinite position");
            }
            for (CrowdHandle handle : removed)
                QUELT_FUZZ_CHECK(crowd.GetAgent(handle) == nullptr, "a removed agent's handle resolves");
        };

        // Without the remaining_bytes test an exhausted input would keep drawing 0 and add agents
        // until the limit. The limits together allow at most 64 * 60 = 3840 updates per input.
        for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step)
        {
            switch (input.ConsumeIntegralInRange<int>(0, 13))
            {
            case 0:
            {
                const CrowdHandle handle = crowd.AddAgent(ConsumeWildPoint(input), input.ConsumeBool() ? 0xFFFFFFFFu
                    : input.ConsumeIntegral<uint32_t>(), input.ConsumeIntegralInRange<int32_t>(-1, 1), ConsumeParams(input));
                // A refusal is acceptable, since position, filter and parameters may all be
                // unusable. Only handles that were really given out enter the model.
                if (handle != 0)
                {
                    QUELT_FUZZ_CHECK(CrowdHandleKind(handle) == kCrowdHandleKindAgent, "an agent handle of another kind");
                    live.push_back(handle);
                    // A reused slot's old handles are in `removed`: they must stay dead.
                }
                break;
            }
            case 1:
            {
                if (live.empty())
                    break;
                const size_t at = input.ConsumeIntegralInRange<size_t>(0, live.size() - 1);
                crowd.RemoveAgent(live[at]);
                // The handle is copied before erase, after which live[at] names another agent or
                // lies past the end.
                removed.push_back(live[at]);
                live.erase(live.begin() + std::ptrdiff_t(at));
                break;
            }
            // Results of this and the following operations are ignored: a bad handle or value may
            // be refused or absorbed, and checkAgents judges what is left behind.
            case 2: crowd.RequestMoveTarget(pickAgent(), ConsumeWildPoint(input)); break;
            case 3: crowd.UpdateAgentParameters(pickAgent(), ConsumeParams(input)); break;
            case 4: crowd.SetAgentVelocity(pickAgent(), ConsumeWildPoint(input)); break;
            case 5: crowd.SetAgentStopped(pickAgent(), input.ConsumeBool()); break;
            case 6: crowd.MoveAgent(pickAgent(), ConsumeWildPoint(input)); break;
            case 7: crowd.ResetAgentPath(pickAgent()); break;
            case 8:
                crowd.UpdateAgentFilter(pickAgent(), input.ConsumeIntegral<uint32_t>(),
                    input.ConsumeIntegralInRange<int32_t>(-1, 1));
                break;
            case 9:
            {
                // The count passed with this array below goes up to 3 and must not exceed its
                // length. The single-cost call takes indices from -2 to 34, although the floor
                // itself uses areas 0 to 3.
                const float costs[3] = {ConsumeWild(input, 0.0f, 10.0f), ConsumeWild(input, 0.0f, 10.0f),
                    ConsumeWild(input, 0.0f, 10.0f)};
                if (input.ConsumeBool())
                    crowd.SetAgentAreaCost(pickAgent(), input.ConsumeIntegralInRange<int>(-2, 34), costs[0]);
                else
                    crowd.SetAgentAreaCosts(pickAgent(), costs, input.ConsumeIntegralInRange<int>(-1, 3));
                break;
            }
            case 10:
            {
                CrowdHandle obstacle = input.ConsumeBool() || obstacles.empty()
                                           ? crowd.AddObstacle()
                                           : obstacles[input.ConsumeIntegralInRange<size_t>(0, obstacles.size() - 1)];
                // A refused obstacle is not recorded, yet the calls below still run with handle 0.
                if (obstacle != 0)
                    obstacles.push_back(obstacle);
                crowd.SetObstaclePositionAndVelocity(obstacle, ConsumeWildPoint(input), ConsumeWildPoint(input));
                const Vector3f extents(ConsumeWild(input, 0.0f, 3.0f), ConsumeWild(input, 0.0f, 3.0f),
                    ConsumeWild(input, 0.0f, 3.0f));
                if (input.ConsumeBool())
                    crowd.SetObstacleBox(obstacle, extents, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
                else
                    crowd.SetObstacleCapsule(obstacle, extents, ConsumeWildPoint(input), ConsumeWildPoint(input),
                        ConsumeWildPoint(input));
                // The handle stays in the list, so later steps can move, reshape or remove an
                // obstacle that is already gone.
                if (input.ConsumeIntegralInRange<int>(0, 3) == 0)
                    crowd.RemoveObstacle(obstacle);
                break;
            }
            case 11:
                // Settings change between updates while agents are under way, and the iteration
                // budget may be zero or negative.
                crowd.avoidancePredictionTime = ConsumeWild(input, 0.0f, 4.0f);
                crowd.pathfindingIterationsPerFrame = input.ConsumeIntegralInRange<int32_t>(-10, 500);
                break;
            case 12: crowd.CompleteOffMeshLink(pickAgent()); break;
            default:
            {
                const int updates = input.ConsumeIntegralInRange<int>(1, 60);
                for (int u = 0; u < updates; ++u)
                {
                    crowd.Update(input.ConsumeFloatingPointInRange<float>(0.0f, 0.1f));
                    // Checked after each update, so a failure stops at the first bad one. If the
                    // input runs out midway, the remaining updates get a time step of 0.
                    checkAgents();
                }
                break;
            }
            }
            checkAgents();
        }
    }
    // Runs after the block has closed, when crowd, store and blob have all been destroyed.
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAI) == aiAtStart, "\"AI\" memory left after the crowd is gone");
    return 0;
}
