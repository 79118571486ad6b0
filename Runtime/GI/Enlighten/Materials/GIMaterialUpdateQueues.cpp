/*
 * Turns requests about renderers, terrain rectangles and emissive colours into GUIDs in the two
 * pending queues. Renderer and terrain requests go to the material queue, while a direct colour
 * change skips rendering and goes to the albedo queue. Both queues hold GUIDs made from input
 * system hashes, so they name systems in the same way.
 */
#include "Runtime/GI/Enlighten/Materials/GIMaterialUpdateQueues.h"

#include <cmath>

#include "Runtime/GI/Enlighten/HandOver/GIEmissiveColourUpdate.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityDataStore.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"

namespace
{
// A chunk boundary from a rectangle edge in chunk units, kept inside [0, chunks]; NaN counts as 0
// so that a bad rectangle from a script queues nothing rather than indexing past the chunks.
int32_t ClampChunkBoundary(float boundary, int32_t chunks)
{
    // The negated test is what catches NaN, as comparisons with it are false. Both limits are
    // tested before the cast, because converting a float outside the int32_t range is undefined.
    if (!(boundary > 0.0f))
        return 0;
    if (boundary >= float(chunks))
        return chunks;
    return int32_t(boundary);
}
} // namespace

GITerrainChunkSpan GetGITerrainChunkSpan(float start, float extent, int32_t chunks)
{
    GITerrainChunkSpan span;
    if (chunks <= 0)
        return span;
    // Start is rounded down and end up, so partly covered chunks count. With 4 chunks, start 0.3
    // and extent 0 give 1.2, hence [1, 2); start 0.25 lies on a border and gives the empty [1, 1).
    const float chunkSize = 1.0f / float(chunks);
    span.first = ClampChunkBoundary(std::floor(start / chunkSize), chunks);
    span.end = ClampChunkBoundary(std::ceil((start + extent) / chunkSize), chunks);
    // A negative extent can put the end before the start: 0.5 and -0.25 of 4 chunks give 2 and 1,
    // which becomes [2, 2).
    if (span.end < span.first)
        span.end = span.first;
    return span;
}

bool GIMaterialUpdateQueues::UpdateGIMaterialsForRenderer(const EnlightenSceneMapping& mapping, int32_t rendererInstanceID)
{
    const Hash128 system = mapping.GetInputSystemHashOfRenderer(rendererInstanceID);
    if (system == Hash128())
        return false;
    m_PendingMaterialUpdates.Insert(GuidFromHash(system));
    // True means the renderer has a system, even if that system was already queued.
    return true;
}

bool GIMaterialUpdateQueues::UpdateGIMaterialsForTerrain(const EnlightenSceneMapping& mapping, int32_t terrainInstanceID,
    float x, float y, float width, float height)
{
    int32_t firstSystem = 0;
    int32_t chunksInX = 0;
    int32_t chunksInY = 0;
    if (!mapping.FindTerrainChunks(terrainInstanceID, firstSystem, &chunksInX, &chunksInY))
        return UpdateGIMaterialsForRenderer(mapping, terrainInstanceID);
    const GITerrainChunkSpan columns = GetGITerrainChunkSpan(x, width, chunksInX);
    const GITerrainChunkSpan rows = GetGITerrainChunkSpan(y, height, chunksInY);
    const int64_t systemCount = int64_t(mapping.m_Systems.size());
    for (int32_t j = rows.first; j < rows.end; ++j)
    {
        for (int32_t i = columns.first; i < columns.end; ++i)
        {
            // Chunks lie row by row from firstSystem: with firstSystem 1 and 2 columns, column 1
            // of row 1 is system 1 + 1 + 2 = 4. The sum is 64-bit so large counts can't overflow
            // before the range check.
            const int64_t system = int64_t(firstSystem) + i + int64_t(j) * chunksInX;
            // The mapping checks its chunk runs when read; this guards one changed since.
            if (system < 0 || system >= systemCount)
                continue;
            m_PendingMaterialUpdates.Insert(GuidFromHash(mapping.m_Systems[size_t(system)].inputSystemHash));
        }
    }
    // Also true when the rectangle covers no chunk and nothing was queued.
    return true;
}

bool GIMaterialUpdateQueues::SetEmissive(const EnlightenSceneMapping& mapping, RadiosityDataStore& store,
    int32_t rendererInstanceID, const ColorRGBAf& colour)
{
    const EnlightenRendererInformation* renderer = mapping.FindRendererInformation(rendererInstanceID);
    if (renderer == nullptr || renderer->systemId < 0 || size_t(renderer->systemId) >= mapping.m_Systems.size())
        return false;
    const EnlightenSystemInformation& system = mapping.m_Systems[size_t(renderer->systemId)];
    // Two hashes are in play: the radiosity hash finds the loaded data, the input hash below names
    // the system in the queue.
    RadiosityData* data = store.FindSystem(system.radiositySystemHash);
    if (!FastUpdateEmissiveColour(GuidFromHash(renderer->instanceHash), data, colour))
        return false;
    // Reached only after the colour was accepted, so a refused change causes no hand-over.
    m_PendingAlbedoUpdates.Insert(GuidFromHash(system.inputSystemHash));
    return true;
}
