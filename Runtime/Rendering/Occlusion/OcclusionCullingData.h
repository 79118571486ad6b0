#pragma once
// The asset that carries the baked occlusion blob of the scenes that were baked together (class
// 363, "OcclusionCullingData"), and the table that says where each of those scenes' static
// renderers and portals sit in the blob's numbering. A static renderer's user index in the blob is
// its global renderer index; a portal's is R + its global portal index, where R is the sum of the
// entries' renderer counts. The asset hands its stored bytes to the occlusion back end when it is
// read and keeps the loaded form until it is read again or destroyed; writing asks the back end
// for the bytes. Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Values/GUID.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

/// One scene of the bake: entry k of its settings' static renderers is global renderer
/// indexRenderers + k, entry k of its portals global portal indexPortals + k.
struct OcclusionScene
{
    int32_t indexRenderers = 0;
    int32_t sizeRenderers = 0;
    int32_t indexPortals = 0;
    int32_t sizePortals = 0;
    GUID scene;
};

class OcclusionCullingData : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(OcclusionCullingData, NamedObject)

public:
    /// No loaded data, no scenes.
    OcclusionCullingData(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Unloads the data without telling the registry (ReleaseBeforeDestroy did that).
    ~OcclusionCullingData() override;

    /// Unloads the data; the renderer registry forgets it when it used it.
    void ReleaseBeforeDestroy() override;
    /// Nothing: reading already loaded the blob.
    void ApplyLoadedState(int32_t mode) override;

    /// "m_PVSData" ("vector" of "UInt8", aligned) and "m_Scenes" ("vector" of "OcclusionScene":
    /// "indexRenderers", "sizeRenderers", "indexPortals", "sizePortals", "scene"), no version.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The first entry whose GUID equals `scene`, or null.
    const OcclusionScene* FindScene(const GUID& scene) const;
    /// R: the sum of the entries' renderer counts, summed in 64 bits; an entry with a negative
    /// count adds nothing, and a sum past the int32 range gives 0.
    uint32_t GetStaticRendererCount() const;
    /// Whether an entry's ranges can be trusted: no negative index or count, the renderer range
    /// inside [0, R), and no overlap with an earlier trusted entry. Others bind nothing.
    bool IsSceneUsable(const OcclusionScene& scene) const;
    /// Unloads the current data (the registry forgets it when it used it), then loads `size`
    /// bytes of `blob` through the back end; a size of 0 or a refused blob leaves no data.
    void SetOcclusionData(const void* blob, int32_t size);
    /// The back end's loaded data, or null.
    const void* GetLoadedData() const { return m_LoadedData; }
    const dynamic_array<OcclusionScene>& GetScenes() const { return m_Scenes; }
    /// Replaces the scene table, as reading it does (warning about entries it cannot trust).
    void SetScenes(const OcclusionScene* scenes, size_t count);

private:
    void UnloadData();
    void ValidateScenes();

    const void* m_LoadedData = nullptr;
    dynamic_array<OcclusionScene> m_Scenes{kMemDynamicArray};
    uint32_t m_RendererTotal = 0;
    /// One byte per entry of m_Scenes: 1 when IsSceneUsable.
    dynamic_array<uint8_t> m_SceneUsable{kMemDynamicArray};
};
