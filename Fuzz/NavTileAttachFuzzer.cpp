// One navigation tile blob from arbitrary bytes, in either byte order: the byte-order swaps, the
// tile store's attach with its checks, then box searches, nearest-polygon searches and nearest
// points over whatever attached. Promise: no read outside the blob, no crash or hang, and "AI"
// back where it was once the store and the query are gone.
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Query/NavQuery.h"
#include "Runtime/Navigation/Query/PolyBatchVisitor.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"

namespace
{
// Receives the batches CollectPolysInBox finds and checks each inside the callback, so a bad batch
// stops the run before the later queries use the same tile.
class CountingVisitor : public PolyBatchVisitor
{
public:
    void Process(const TileSlot& tile, const NavRef* refs, const TilePolygon* const*, int count) override
    {
        QUELT_FUZZ_CHECK(count > 0 && count <= kPolyBatchSize, "a batch of no polygons or more than 32");
        // The index part of each reference must lie inside the tile: with a polygonCount of 5,
        // indices 0 to 4 pass and 5 fails.
        for (int i = 0; i < count; ++i)
            QUELT_FUZZ_CHECK(int32_t(NavRefIndex(refs[i])) < tile.tileHeader->polygonCount, "a polygon past the tile");
        m_Count += count;
    }
    int m_Count = 0;
};

// Finite by construction, so no query starts from a NaN or an infinity; once the input runs out,
// the provider returns the lower bound, -200.
float ConsumeCoordinate(FuzzedDataProvider& input)
{
    return input.ConsumeFloatingPointInRange<float>(-200.0f, 200.0f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // The provider takes these single values from the end of the input and the remaining bytes
    // from its front, so the blob starts at byte 0. Reordering the calls changes what existing
    // corpus inputs mean.
    const bool otherOrder = input.ConsumeBool();
    const bool owned = input.ConsumeBool();
    const int32_t agentTypeID = input.ConsumeIntegralInRange<int32_t>(-1, 2);
    NavMeshBuildSettings settings;
    settings.cellSize = input.ConsumeFloatingPoint<float>();
    settings.tileSize = input.ConsumeIntegral<int32_t>();
    Vector3f queryCenter(ConsumeCoordinate(input), ConsumeCoordinate(input), ConsumeCoordinate(input));
    Vector3f queryHalf(input.ConsumeFloatingPointInRange<float>(0.0f, 100.0f),
        input.ConsumeFloatingPointInRange<float>(0.0f, 100.0f), input.ConsumeFloatingPointInRange<float>(0.0f, 100.0f));
    const std::vector<uint8_t> bytes = input.ConsumeRemainingBytes<uint8_t>();

    const int64_t aiAtStart = GetMemoryLabelLiveBytes(kMemAI);
    {
        // The blob in a block of exactly its size, so that any read past it is caught.
        auto* blob = static_cast<uint8_t*>(AllocateMemory(bytes.empty() ? 1 : bytes.size(), 16, kMemAI));
        if (!bytes.empty())
            std::memcpy(blob, bytes.data(), bytes.size());
        // The size test keeps the header swap inside the block, and the rest is swapped only after
        // the header swap succeeded. Otherwise the blob still goes to AttachTile, which has to
        // cope with it.
        if (otherOrder && bytes.size() >= sizeof(TileHeader) && NavMeshHeaderSwapEndian(blob))
            NavMeshDataSwapEndian(blob, bytes.size());

        NavMeshTileStore store;
        const int32_t surface = store.CreateSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
        NavRef tileRef = 0;
        // With kNavTileOwnsBlob a successful attach hands the blob to the store; after a failed
        // attach it still belongs to this function, whatever the flag says.
        const NavStatus status = store.AttachTile(blob, int32_t(bytes.size()), owned ? kNavTileOwnsBlob : 0, surface, &tileRef);
        NavQuery query(&store, 64);
        if (!NavFailed(status))
        {
            CountingVisitor visitor;
            store.CollectPolysInBox(agentTypeID, queryCenter, queryHalf, visitor);
            NavAreaFilter filter;
            filter.agentTypeID = agentTypeID;
            NavRef nearest = 0;
            Vector3f point;
            query.NearestPoly(queryCenter, queryHalf, filter, &nearest, &point);
            store.NearestPolyForAgentType(agentTypeID, queryCenter, queryHalf, &point);
            const TileSlot* tile = store.TileOfRef(tileRef);
            QUELT_FUZZ_CHECK(tile != nullptr, "an attached tile has no slot");
            // The cap bounds the time per input: of 1000 polygons, 0 to 63 are queried.
            for (int32_t p = 0; p < tile->tileHeader->polygonCount && p < 64; ++p)
            {
                Vector3f closest;
                // tileRef is also the reference of polygon 0, so OR-ing in p names polygon p of
                // the same tile.
                QUELT_FUZZ_CHECK(!NavFailed(query.NearestPointOnPoly(tileRef | NavRef(p), queryCenter, closest)),
                    "a live polygon refused a nearest point");
                query.NearestPointOnOutline(tileRef | NavRef(p), queryCenter, closest);
                query.DropPointOntoPoly(closest, tileRef | NavRef(p), queryCenter);
                store.PolyOutline(tileRef | NavRef(p), nullptr, nullptr, 0);
            }
            // A borrowed blob has to leave the store before it is freed below. An owned one stays
            // attached, and the store's destructor must release it.
            if (!owned)
                QUELT_FUZZ_CHECK(!NavFailed(store.DetachTile(tileRef, surface, nullptr, nullptr)), "detach failed");
        }
        if (NavFailed(status) || !owned)
            FreeMemory(blob, kMemAI);
    }
    // The query and then the store were destroyed at the end of the block above, so whatever is
    // still counted here has leaked.
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAI) == aiAtStart, "\"AI\" is not back where it was");
    return 0;
}
