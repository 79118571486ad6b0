#pragma once
// The terrain component (class 218, "Terrain"): places a TerrainData in the scene with its own
// render settings. While enabled on an active GameObject it is listed in the terrain manager,
// which culls and draws it for every camera; the component itself never draws. It keeps one set
// of renderers per camera that sees it (patches, trees and details), built lazily during a cull, dropped
// when their camera is gone or unused for more than 100 frames, and all rebuilt when the asset
// changes, the asset says everything changed, or the terrain moves. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class DetailRenderer;
class Material;
class Mesh;
class ShaderParameterSheet;
class TerrainData;
class TerrainMaterialSet;
class TerrainRenderer;
class TreeRenderer;
struct CullingCameraKey;
struct TreeInstance;

/// One camera's renderers of one terrain, owned by the terrain.
struct TerrainCameraRenderers
{
    int32_t cameraInstanceID = 0;
    TerrainRenderer* patches = nullptr;
    TreeRenderer* trees = nullptr;
    DetailRenderer* details = nullptr;
    /// The time manager's frame count when the set was last asked for.
    int32_t lastUsedFrame = 0;
};

class Terrain : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Terrain, Behaviour)

public:
    enum MaterialType : int32_t
    {
        kMaterialStandard = 0,
        kMaterialDiffuse = 1,
        kMaterialSpecular = 2,
        kMaterialCustom = 3,
    };
    /// Bits of the editor render flags.
    enum RenderFlags : int32_t
    {
        kRenderHeightmap = 1,
        kRenderTrees = 2,
        kRenderDetails = 4,
        kRenderAll = 7,
    };
    enum NeighborSide : int32_t
    {
        kNeighborLeft = 0,
        kNeighborRight = 1,
        kNeighborBottom = 2,
        kNeighborTop = 3,
    };
    /// The index that means no lightmap; it and the one below are never shifted.
    static constexpr uint32_t kNoLightmap = 65535;
    /// Renderer sets unused for more frames than this are freed (when freeing is allowed).
    static constexpr uint32_t kUnusedRendererFrames = 100;

    Terrain(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Terrain() override;

    /// The behaviour's fields, then "m_TerrainData" .. "m_ChunkDynamicUVST" (version 3). A
    /// type-checked read of version 2 or older picks the material type from the template: custom
    /// with one, legacy diffuse without.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Every default (the GI quad mesh destroyed); the renderer sets stay until the next flush.
    void Reset() override;
    void PostReset() override { Reset(); }
    /// Destroys the GI quad mesh and drops the splat property block.
    void ReleaseBeforeDestroy() override;
    /// Joins the terrain manager, makes the material set and becomes a user of the asset.
    void AddToManager() override;
    /// Leaves the manager and the asset's users, destroys the materials and every renderer set.
    void RemoveFromManager() override;
    bool IsRegistered() const { return m_Registered; }

    // Asset and geometry
    /// Changes the asset (0 for none): the user lists follow while registered; every renderer set
    /// is destroyed.
    void SetTerrainData(int32_t instanceID);
    int32_t GetTerrainDataID() const { return m_TerrainData; }
    TerrainData* GetTerrainData() const;
    Vector3f GetPosition() const;
    /// The heightmap's root patch box moved to the terrain; a box of no extent without an asset.
    /// Any thread (the asset is resolved without loading).
    AABB GetWorldBounds() const;
    /// The heightmap height under the world point, relative to the terrain's position; 0 and an
    /// error without an asset.
    float SampleHeight(const Vector3f& worldPosition) const;
    /// Recomputes the patches a deferred height edit left behind, then refreshes what depends on
    /// them.
    void ApplyDelayedHeightmapModification();
    /// Adds the tree to the asset: the tree renderers take it in, or are made anew when it is the
    /// asset's first tree.
    void AddTreeInstance(const TreeInstance& instance);
    /// The tree renderers follow only when some tree went.
    void RemoveTrees(const Vector2f& point, int32_t prototypeIndex, float radius);
    /// Takes effect at the next cull. Null stands for no neighbour.
    void SetNeighbors(const Terrain* left, const Terrain* top, const Terrain* right, const Terrain* bottom);
    int32_t GetNeighborID(NeighborSide side) const { return m_Neighbors[side & 3]; }
    /// Forwarded to the asset; (1, 1, 1) and nothing done without one.
    Vector3f GetPatchBoundsMultiplier() const;
    void SetPatchBoundsMultiplier(const Vector3f& multiplier);

    // Render settings read at the next cull
    float GetHeightmapPixelError() const { return m_HeightmapPixelError; }
    void SetHeightmapPixelError(float value) { m_HeightmapPixelError = value; }
    int32_t GetHeightmapMaximumLOD() const { return m_HeightmapMaximumLOD; }
    void SetHeightmapMaximumLOD(int32_t value) { m_HeightmapMaximumLOD = value; }
    float GetBasemapDistance() const { return m_SplatMapDistance; }
    void SetBasemapDistance(float value) { m_SplatMapDistance = value; }
    float GetTreeDistance() const { return m_TreeDistance; }
    void SetTreeDistance(float value) { m_TreeDistance = value; }
    float GetTreeBillboardDistance() const { return m_TreeBillboardDistance; }
    void SetTreeBillboardDistance(float value) { m_TreeBillboardDistance = value; }
    float GetTreeCrossFadeLength() const { return m_TreeCrossFadeLength; }
    void SetTreeCrossFadeLength(float value) { m_TreeCrossFadeLength = value; }
    int32_t GetTreeMaximumFullLODCount() const { return m_TreeMaximumFullLODCount; }
    void SetTreeMaximumFullLODCount(int32_t value) { m_TreeMaximumFullLODCount = value; }
    float GetDetailObjectDistance() const { return m_DetailObjectDistance; }
    void SetDetailObjectDistance(float value) { m_DetailObjectDistance = value; }
    float GetDetailObjectDensity() const { return m_DetailObjectDensity; }
    /// Clamped to [0, 1]; a changed value drops every detail patch.
    void SetDetailObjectDensity(float value);
    bool GetCastShadows() const { return m_CastShadows; }
    void SetCastShadows(bool value) { m_CastShadows = value; }
    bool GetDrawHeightmap() const { return m_DrawHeightmap; }
    void SetDrawHeightmap(bool value) { m_DrawHeightmap = value; }
    bool GetDrawTreesAndFoliage() const { return m_DrawTreesAndFoliage; }
    void SetDrawTreesAndFoliage(bool value) { m_DrawTreesAndFoliage = value; }
    int32_t GetReflectionProbeUsage() const { return m_ReflectionProbeUsage; }
    void SetReflectionProbeUsage(int32_t value) { m_ReflectionProbeUsage = value; }
    bool GetCollectDetailPatches() const { return m_CollectDetailPatches; }
    void SetCollectDetailPatches(bool value) { m_CollectDetailPatches = value; }
    int32_t GetEditorRenderFlags() const { return m_EditorRenderFlags; }
    void SetEditorRenderFlags(int32_t value) { m_EditorRenderFlags = value; }
    bool GetFreeUnusedRenderingResources() const { return m_FreeUnusedRenderingResources; }
    void SetFreeUnusedRenderingResources(bool value) { m_FreeUnusedRenderingResources = value; }
    float GetTreeLODBiasMultiplier() const { return m_TreeLODBiasMultiplier; }
    /// Copied into every tree renderer.
    void SetTreeLODBiasMultiplier(float value);
    bool GetBakeLightProbesForTrees() const { return m_BakeLightProbesForTrees; }
    void SetBakeLightProbesForTrees(bool value) { m_BakeLightProbesForTrees = value; }
    const Hash128& GetExplicitProbeSetHash() const { return m_ExplicitProbeSetHash; }

    // Materials: a changed value updates them at once
    int32_t GetMaterialType() const { return m_MaterialType; }
    void SetMaterialType(int32_t value);
    int32_t GetMaterialTemplateID() const { return m_MaterialTemplate; }
    void SetMaterialTemplate(int32_t instanceID);
    ColorRGBA32 GetLegacySpecular() const { return m_LegacySpecular; }
    void SetLegacySpecular(const ColorRGBA32& value);
    float GetLegacyShininess() const { return m_LegacyShininess; }
    void SetLegacyShininess(float value);
    /// Brings the material set up to date with the material settings and the asset; nothing
    /// without a set (the terrain is not registered).
    void UpdateMaterials();
    TerrainMaterialSet* GetMaterialSet() const { return m_MaterialSet; }
    /// Empties `outMaterials`, then appends the splat-pass materials.
    void GetSplatMaterials(dynamic_array<Material*>& outMaterials) const;
    /// A copy of `block` kept (in place while no renderer shares it) and shared with every patch
    /// renderer; null drops it.
    void SetSplatMaterialPropertyBlock(const ShaderParameterSheet* block);
    /// The kept block copied into `out`, or `out` emptied.
    void GetSplatMaterialPropertyBlock(ShaderParameterSheet& out) const;
    ShaderParameterSheet* GetSplatPropertySheet() const { return m_SplatPropertySheet; }

    /// The GI's meta-pass quad: a unit square in x-z with matching uv0, made on first use and kept
    /// (hidden) until the terrain is destroyed or reset.
    Mesh* GetGIQuadMesh();

    // Lightmapping
    /// -1 or 0..65535 replaces the chosen half (0 baked, 1 real-time; -1 stores 65535); anything
    /// else stores 65535 with the error "Lightmap index must be less than 65535".
    void SetLightmapIndex(int32_t value, int32_t which);
    /// -1 for none.
    int32_t GetLightmapIndex(int32_t which) const;
    /// Baked index in the low 16 bits, real-time in the high 16 bits.
    uint32_t GetPackedLightmapIndices() const;
    void SetPackedLightmapIndices(uint32_t packed);
    void SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which);
    /// 0: the baked scale-offset; 1: the real-time one after the dynamic UV transform.
    Vector4f GetLightmapScaleOffset(int32_t which) const;
    const Vector4f& GetStoredLightmapScaleOffset(int32_t which) const
    {
        return which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    }
    void SetDynamicUVST(const Vector4f& dynamicUVST, const Vector4f& chunkDynamicUVST);
    const Vector4f& GetDynamicUVST() const { return m_DynamicUVST; }
    const Vector4f& GetChunkDynamicUVST() const { return m_ChunkDynamicUVST; }

    // The terrain manager's steps of a cull
    /// The set of `camera`, stamped with this frame; null when the camera's mask excludes the
    /// terrain's layer, or (with `create`, else always for a new camera) without an asset.
    TerrainCameraRenderers* GetCameraRenderers(const CullingCameraKey& camera, bool create);
    /// Destroys every renderer set and forgets the pending changes.
    void Flush();
    /// Destroys the sets of cameras that are gone and, while freeing is allowed, of cameras that
    /// did not ask for more than 100 frames (an unsigned difference, so a reset frame counter
    /// frees them all).
    void GarbageCollectRenderers();
    /// Applies the changes the asset reported since the last cull.
    void ApplyPendingChanges();
    int32_t GetPendingChanges() const { return m_PendingChanges; }
    const dynamic_array<TerrainCameraRenderers>& GetRendererSets() const { return m_RendererSets; }
    /// The position at the last cull; the manager flushes when it moved.
    bool UpdateCachedPosition(const Vector3f& position);

    // The asset's notifications
    void OnTerrainChanged(int32_t flags);
    void OnTreeInstanceChanged(int32_t index);

    /// Registers class 218 with its factory and the "OnTerrainChanged" handler; the terrain
    /// module's registration calls it. Main thread, start-up.
    static void InitializeClass();

private:
    void DestroyRendererSet(TerrainCameraRenderers& set);
    void DestroyGIQuadMesh();
    void PushLightmapsToRenderers();
    Vector4f GetRealtimeScaleOffset() const;

    bool m_Registered = false;
    bool m_HasCachedPosition = false;
    Vector3f m_CachedPosition{0.0f, 0.0f, 0.0f};
    int32_t m_TerrainData = 0;
    float m_HeightmapPixelError = 5.0f;
    int32_t m_HeightmapMaximumLOD = 0;
    float m_SplatMapDistance = 1000.0f;
    float m_TreeDistance = 5000.0f;
    float m_TreeBillboardDistance = 50.0f;
    float m_TreeCrossFadeLength = 5.0f;
    int32_t m_TreeMaximumFullLODCount = 50;
    float m_DetailObjectDistance = 80.0f;
    float m_DetailObjectDensity = 1.0f;
    bool m_CastShadows = true;
    bool m_DrawHeightmap = true;
    bool m_DrawTreesAndFoliage = true;
    int32_t m_ReflectionProbeUsage = 1;
    int32_t m_MaterialType = kMaterialStandard;
    ColorRGBA32 m_LegacySpecular{127, 127, 127, 255};
    float m_LegacyShininess = 0.078125f;
    int32_t m_MaterialTemplate = 0;
    TerrainMaterialSet* m_MaterialSet = nullptr;
    ShaderParameterSheet* m_SplatPropertySheet = nullptr;
    Mesh* m_GIQuadMesh = nullptr;
    Vector4f m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_LightmapTilingOffsetDynamic{1.0f, 1.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex = uint16_t(kNoLightmap);
    uint16_t m_LightmapIndexDynamic = uint16_t(kNoLightmap);
    Vector4f m_DynamicUVST{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f m_ChunkDynamicUVST{1.0f, 1.0f, 0.0f, 0.0f};
    bool m_BakeLightProbesForTrees = true;
    Hash128 m_ExplicitProbeSetHash{};
    float m_TreeLODBiasMultiplier = 1.0f;
    bool m_CollectDetailPatches = true;
    int32_t m_EditorRenderFlags = kRenderAll;
    int32_t m_Neighbors[4] = {0, 0, 0, 0};
    int32_t m_PendingChanges = 0;
    dynamic_array<TerrainCameraRenderers> m_RendererSets;
    bool m_FreeUnusedRenderingResources = true;
};

/// Registers class 218; the terrain module's registration calls it. Main thread, start-up.
void RegisterTerrainClass();
