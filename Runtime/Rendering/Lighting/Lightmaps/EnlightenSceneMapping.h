#pragma once
// The table baked into each scene's lightmap settings ("m_EnlightenSceneMapping") that ties the
// scene's renderers and terrains to the real-time GI runtime's systems, system atlases and probe
// sets. The runtime names systems and probe sets by 128-bit hashes and renderers by reference.
//
// Kept in order: the renderers of a system are consecutive, and the systems, renderers and
// atlases of one loaded scene are consecutive too, so an additive load appends a scene's share
// and an unload cuts it out again (AppendScene, RemoveSceneRange). The system scene ranges and
// the sorted renderer lookup are run-time only; the lookup is rebuilt after every read and every
// change of the renderer list. A read checks every index the tables hold against the lists and
// clears a mapping that points outside them, so lookups never index past a list.
//
// Main thread only, except the GI runtime's lookups on the current mapping.
#include <cstdint>

#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Rendering/Lighting/Lightmaps/SceneIndexRange.h"

class Object;

/// One GI-lit renderer or terrain.
struct EnlightenRendererInformation
{
    /// The renderer or terrain, by instance ID.
    int32_t renderer = 0;
    /// Scale (x, y) and offset (z, w) of the renderer's real-time lightmap UVs inside its system.
    Vector4f dynamicLightmapSTInSystem;
    /// Index into the systems.
    int32_t systemId = 0;
    Hash128 instanceHash;
};

/// One GI system: its run of renderers and its place in an atlas.
struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    /// Index into the system atlases.
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

/// One real-time lightmap atlas; its index is the real-time lightmap index of its renderers.
struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    /// The atlas's first system.
    int32_t firstSystemId = 0;
};

/// A terrain split into numChunksInX x numChunksInY chunk systems, consecutive from firstSystemId
/// row by row.
struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;
};

/// A renderer's instance ID and its first entry in the renderer list.
struct EnlightenRendererLookupEntry
{
    int32_t instanceID = 0;
    int32_t rendererIndex = 0;
};

class EnlightenSceneMapping
{
public:
    EnlightenSceneMapping();

    /// The stored lists in order ("m_Renderers", "m_Systems", "m_Probesets", "m_SystemAtlases",
    /// "m_TerrainChunks"); a read checks the indices (ValidateAfterRead) and rebuilds the lookup.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    /// Empties every list, the run-time ones too.
    void Clear();
    /// Sorts the (renderer, index) pairs by instance ID, keeping the lowest index of each ID.
    void RebuildRendererLookup();
    /// Clears the mapping with a warning when an index of its tables points outside the lists or
    /// out of their order: a renderer's system (and the renderer inside that system's run), a
    /// system's renderer run (after the previous system's) or atlas (not before the previous
    /// system's), an atlas's first system (one of that atlas), a terrain's chunk run. True when
    /// it was consistent.
    bool ValidateAfterRead();

    // Lookups; an absent key gives null, -1, false or the zero hash, and nothing is logged.

    const EnlightenRendererInformation* FindRendererInformation(int32_t rendererInstanceID) const;
    Hash128 GetInputSystemHashOfRenderer(int32_t rendererInstanceID) const;
    /// The first renderer of system `systemIndex`; null for an index outside the systems.
    const EnlightenRendererInformation* GetSystemRenderer(int32_t systemIndex) const;
    int32_t GetSystemRendererCount(int32_t systemIndex) const;
    int32_t FindSystemIndexByInputSystemHash(const Hash128& hash) const;
    const EnlightenSystemInformation* FindSystemByInputSystemHash(const Hash128& hash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlasByInputSystemHash(const Hash128& hash) const;
    /// Every system's radiosity hash, in list order.
    void GetRadiositySystemHashes(dynamic_array<Hash128>& hashes) const;
    void GetProbesetHashes(dynamic_array<Hash128>& hashes) const;
    /// The first chunk entry of the terrain; `chunksInX` and `chunksInY` may be null.
    bool FindTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystemId, int32_t* chunksInX, int32_t* chunksInY) const;
    bool FindTerrainChunksByInputSystemHash(int32_t& chunksInX, int32_t& chunksInY, const Hash128& hash) const;
    /// The scale and offset of the terrain chunk whose system has `hash`; false (out untouched)
    /// when none has.
    bool GetTerrainChunkScaleOffset(Vector4f& scaleOffset, int32_t terrainInstanceID, const Hash128& hash) const;
    /// The renderer's UV scale-offset inside its system, with the scale-offset a statically batched
    /// mesh already applied to its UVs undone; `renderer` may be null.
    Vector4f GetRealtimeLightmapScaleOffset(const Object* renderer, const EnlightenRendererInformation& information) const;

    // Scene bookkeeping (additive loads and unloads).

    /// The system scene ranges become {scene, 0, system count}, or none without systems.
    void SetSingleSceneRange(int32_t sceneHandle);
    /// The first system range of the scene, or -1.
    int32_t FindSceneRange(int32_t sceneHandle) const;
    /// Appends `other`'s renderers, systems, atlases and terrain chunks (not its probe sets) with
    /// their indices moved past this mapping's, and the range {scene, systems before, its systems}.
    void AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other);
    /// Removes system range `rangeIndex` with its renderers and atlases and renumbers what
    /// follows; answers the shift of the real-time lightmap indices (the null shift when the range
    /// was the last).
    LightmapIndexShift RemoveSceneRange(int32_t rangeIndex);

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneIndexRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<EnlightenRendererLookupEntry> m_RendererLookup;

private:
    bool TerrainChunksBelongTo(const EnlightenTerrainChunksInformation& chunks, int32_t terrainInstanceID) const;
};
