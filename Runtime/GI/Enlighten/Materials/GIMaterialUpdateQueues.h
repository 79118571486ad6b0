#pragma once
// The two queues of GI systems waiting for work on their surfaces: systems whose albedo and
// emission must be rendered again through their materials' Meta pass (a script changed a
// renderer's materials, a terrain was painted, a scene finished loading), and systems whose
// freshly rendered or recoloured buffers must be handed to the kit's solver. Both are kept in
// GUID order without duplicates, so a system asked for twice before the next GI update is done
// once, and the update takes them in a stable order. Main thread.
#include <cstdint>

#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"

class EnlightenSceneMapping;
class RadiosityDataStore;
struct ColorRGBAf;

/// The chunk columns [first, end) a terrain rectangle from `start` over `extent` (0..1 of the
/// terrain) covers when the terrain is cut into `chunks` columns; an empty range for a rectangle of
/// no width, one off the terrain or one that is not a number.
struct GITerrainChunkSpan
{
    int32_t first = 0;
    int32_t end = 0;
};
GITerrainChunkSpan GetGITerrainChunkSpan(float start, float extent, int32_t chunks);

class GIMaterialUpdateQueues
{
public:
    /// Queues the system holding the renderer for a new Meta-pass render; false when the renderer
    /// is in no GI system of the mapping.
    bool UpdateGIMaterialsForRenderer(const EnlightenSceneMapping& mapping, int32_t rendererInstanceID);
    /// Queues every chunk system of the terrain that the rectangle (x, y, width, height, 0..1 of the
    /// terrain) touches; a terrain the mapping does not cut into chunks is taken as a renderer.
    bool UpdateGIMaterialsForTerrain(const EnlightenSceneMapping& mapping, int32_t terrainInstanceID, float x, float y,
        float width, float height);
    /// The fast emission change of one renderer: its material's emissive colour is set in its
    /// system's emissive buffer without rendering, and the system queued for the hand-over. False
    /// when the renderer is in no system, its system's data is not loaded or the kit refused.
    bool SetEmissive(const EnlightenSceneMapping& mapping, RadiosityDataStore& store, int32_t rendererInstanceID,
        const ColorRGBAf& colour);

    bool QueueMaterialUpdate(const Geo::GeoGuid& system) { return m_PendingMaterialUpdates.Insert(system); }
    bool QueueAlbedoUpdate(const Geo::GeoGuid& system) { return m_PendingAlbedoUpdates.Insert(system); }
    /// Every system of the map queued for a new render.
    template <class Value>
    void RequestAllMaterialUpdates(const GuidMap<Value>& systems)
    {
        for (const auto& entry : systems)
            m_PendingMaterialUpdates.Insert(entry.first);
    }

    SortedGuidVector& PendingMaterialUpdates() { return m_PendingMaterialUpdates; }
    SortedGuidVector& PendingAlbedoUpdates() { return m_PendingAlbedoUpdates; }
    const SortedGuidVector& PendingMaterialUpdates() const { return m_PendingMaterialUpdates; }
    const SortedGuidVector& PendingAlbedoUpdates() const { return m_PendingAlbedoUpdates; }
    void Clear()
    {
        m_PendingMaterialUpdates.Clear();
        m_PendingAlbedoUpdates.Clear();
    }

private:
    SortedGuidVector m_PendingMaterialUpdates;
    SortedGuidVector m_PendingAlbedoUpdates;
};
