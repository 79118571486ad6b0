#pragma once
// The terrain manager: the terrain module's service object, published as the terrain module
// interface while the module runs. It lists the active terrains in the order they became active
// and culls and draws all of them for each camera: every terrain selects its patch levels before
// any is linked to its neighbours, every one is linked before any is stitched, and every one is
// stitched before any draws. Main thread.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class LODGroupManager;
struct CullingOutput;
struct SceneNodeList;
class Terrain;
class TerrainRenderer;
struct AABB;
struct CullingCameraKey;
struct CullingNode;
struct TerrainCameraRenderers;

class TerrainManager final : public TerrainModuleInterface
{
public:
    TerrainManager();
    ~TerrainManager() override;
    TerrainManager(const TerrainManager&) = delete;
    TerrainManager& operator=(const TerrainManager&) = delete;

    bool IsModulePresent() const override { return true; }

    /// Appended unless listed already (other components are not terrains and are not listed).
    void AddTerrain(Component& terrain) override;
    /// Nothing for a terrain that is not listed.
    void RemoveTerrain(Component& terrain) override;
    /// The earliest registered terrain still listed; null with none.
    Component* GetActiveTerrain() override;
    const dynamic_array<Terrain*>& GetActiveTerrainList() const { return m_ActiveTerrains; }

    void CullAllTerrains(const ScriptableCullingParameters& camera, const CullingParametersBase& scene) override;
    void GetActiveTerrains(dynamic_array<Component*>& outTerrains) override;
    Object* GetTerrainAsset(const Component& terrain) override;
    bool GetTerrainPosition(const Component& terrain, Vector3f& outPosition) override;
    bool CollectTerrainPatchMeshData(Object* terrainData, const Vector3f& position, const AABB& worldBounds,
        dynamic_array<TerrainPatchMeshPiece>& outPieces) override;
    /// False for null, an object that is no terrain data, a non-finite coordinate or a point off
    /// the heightmap (the output untouched); the far edges count as on it.
    bool SampleTerrainDataHeight(Object* object, const Vector3f& terrainPosition, const Vector3f& point,
        float& outHeight) override;
    bool GetTerrainWorldBounds(const Object& terrain, AABB& outBounds) override;
    bool GetTerrainChunkDynamicUVST(const Object& terrain, Vector4f& outScaleOffset) override;
    /// The loaded terrains already live move their indices past the listed lightmaps (reserved
    /// values stay); nothing is loaded from here.
    void OffsetLoadedTerrainLightmapIndices(ApplyLoadedStateQueue& loadedObjects, int32_t staticOffset,
        int32_t realtimeOffset, bool staticRefused) override;
    /// Every active terrain's movable indices at least the ends move by the deltas.
    void ShiftTerrainLightmapIndices(uint32_t staticEnd, int32_t staticDelta, uint32_t realtimeEnd,
        int32_t realtimeDelta) override;
    /// The LOD tree nodes of every active terrain drawing trees that has renderers for the camera
    /// already (none are made), appended for the camera's culling.
    void AddTreeSceneNodes(const ScriptableCullingParameters& camera, dynamic_array<CullingNode>& outNodes,
        dynamic_array<AABB>& outBounds) override;
    /// After a view's culling (the post-culling list): while the world is playing, each visible
    /// tree node of the last camera's list that was not yet brought up to date takes its wind.
    void OnSceneCulled(const CullingOutput& output, const SceneNodeList* lists);
    /// The same terrains' tree LOD managers, each put at its LOD data index of `inOutManagers`
    /// (grown with nulls when shorter).
    void RegisterTreeLODFades(const CullingCameraKey& camera, dynamic_array<LODGroupManager*>& inOutManagers) override;
    /// Every renderer set of every active terrain lets its device buffers go.
    void UnloadGraphicsResources() override;
    void ReloadGraphicsResources() override {}
    /// Every live terrain that is not persistent, active or not.
    void ClearAllLightmapSettings() override;
    Material* GetBaseMapMaterial(const Component& terrain) override;
    int32_t GetBaseMapTextureProperty() override;
    Mesh* GetTerrainGIQuadMesh(Component& terrain) override;
    bool CreateTerrainPatchMeshes(Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& outMeshes) override;
    GameObject* CreateTerrainGameObject(Object* terrainData) override;

    // The terrain data operations of the terrain collider: the heightmap keeps the field and the
    // collider list.
    bool GetHeightmapSize(Object& terrainData, Vector3f& outSize) override;
    PhysicsHeightField* GetPhysicsHeightField(Object& terrainData) override;
    bool GetHeightmapScale(Object& terrainData, Vector3f& outScale) override;
    void LinkTerrainCollider(Object& terrainData, Component& collider) override;
    void UnlinkTerrainCollider(Object& terrainData, Component& collider) override;
    void GetTreeInstances(Object& terrainData, dynamic_array<TerrainTreeInstanceInfo>& outInstances) override;
    void GetTreePrototypePrefabs(Object& terrainData, dynamic_array<int32_t>& outPrefabs) override;

private:
    struct CulledTerrain
    {
        Terrain* terrain;
        TerrainCameraRenderers* renderers;
    };
    /// The neighbour's patch renderer for this camera, or null (with the warning for another
    /// resolution).
    TerrainRenderer* FindNeighborRenderer(const Terrain& terrain, const TerrainRenderer& own, int32_t side,
        const CullingCameraKey& camera);

    dynamic_array<Terrain*> m_ActiveTerrains;
    /// One flag a tree node of the camera's list: brought up to date after its culling.
    dynamic_array<uint8_t> m_TreeNodesDone;
};

/// The manager the terrain module started, or null while it does not run.
TerrainManager* GetTerrainManager();
/// Creates the manager and publishes it as the terrain module interface (module start).
void StartTerrainManager();
/// Takes the interface back and destroys the manager (module stop); nothing when none runs.
void StopTerrainManager();
