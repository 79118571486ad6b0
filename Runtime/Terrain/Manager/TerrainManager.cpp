/*
 * Keeps the list of active terrains, drives their patch, detail and tree renderers for each
 * camera, and answers terrain questions that other modules ask through plain Object and Component
 * references. CullAllTerrains creates a terrain's renderer set for a camera; AddTreeSceneNodes and
 * RegisterTreeLODFades only look such sets up, so they find nothing for a camera that has none
 * yet. AddTreeSceneNodes also resets the per-node flags that OnSceneCulled, reached through the
 * culling callback, uses to prepare a visible tree node once. The remaining methods mostly test
 * the type of what they are given and then forward to Terrain, TerrainData or a temporary
 * TerrainRenderer.
 */
#include "Runtime/Terrain/Manager/TerrainManager.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Culling/IndexList.h"
#include "Runtime/Rendering/Culling/SceneNodeList.h"
#include "Runtime/Rendering/Culling/CullingParameters.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"
#include "Runtime/Rendering/Lighting/Lightmaps/SceneIndexRange.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Terrain/Component/Terrain.h"
#include "Runtime/Terrain/Details/DetailRenderer.h"
#include "Runtime/Terrain/Rendering/TerrainMaterialSet.h"
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeRenderNode.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

namespace
{
// Owned by StartTerrainManager and StopTerrainManager; null outside that span, so users of
// GetTerrainManager have to test it.
TerrainManager* s_TerrainManager = nullptr;

/// The distance tests widen the float: the float nearest 0.001 lies above the double 0.001.
constexpr double kMinimumDrawDistance = 0.001;

Terrain* AsTerrain(Object& object)
{
    return object.IsDerivedFrom(*Terrain::GetClassTypeRecord()) ? static_cast<Terrain*>(&object) : nullptr;
}

// Unlike AsTerrain this accepts null, so callers need a single test for both a missing object and
// one of another type.
TerrainData* AsTerrainData(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(*TerrainData::GetClassTypeRecord()) ? static_cast<TerrainData*>(object)
                                                                                           : nullptr;
}

/// The directional lights that light `layer`, in the light manager's order.
void CollectTreeLights(uint32_t layer, dynamic_array<const SharedLightData*>& outLights)
{
    // Cleared first, so one array can serve terrain after terrain; without a light manager the
    // result is empty, not left over from the previous call.
    outLights.clear();
    const LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return;
    // The `& 31` keeps the shift inside the 32-bit mask: layer 8 tests bit 8, value 256.
    for (const SharedLightData* light : manager->GetLights())
        if (light->m_Type == kLightDirectional && (light->m_CullingMask & (1u << (layer & 31))) != 0)
            outLights.push_back(light);
}

// Culling, node gathering and fade registration all ask this one question, so they agree on which
// terrains have trees. A tree distance of exactly 0.001f passes, since it is slightly more than
// the double limit once widened; 0 does not.
bool DrawsTrees(const Terrain& terrain)
{
    return (terrain.GetEditorRenderFlags() & Terrain::kRenderTrees) != 0 && terrain.GetDrawTreesAndFoliage() &&
        double(terrain.GetTreeDistance()) > kMinimumDrawDistance;
}

// Decides who takes part in level selection, linking, stitching and patch drawing. CullAllTerrains
// asks again in each of its loops, so the answer has to stay the same during a cull: a terrain
// that turned true halfway would draw without having selected its levels.
bool DrawsPatches(const Terrain& terrain)
{
    return (terrain.GetEditorRenderFlags() & Terrain::kRenderHeightmap) != 0 && terrain.GetDrawHeightmap();
}

// Indexed by the side number handed to FindNeighborRenderer, so the entries have to keep the order
// of Terrain::NeighborSide.
const char* const kNeighborWarnings[4] = {
    "Left neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Right neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Bottom neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
    "Top neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
};
} // namespace

TerrainManager* GetTerrainManager()
{
    return s_TerrainManager;
}

void StartTerrainManager()
{
    if (s_TerrainManager != nullptr)
        return;
    // The memory comes from a labelled allocation and the object from placement new.
    // StopTerrainManager therefore has to call the destructor by hand and free with the same
    // label; a plain delete would not match.
    void* memory = AllocateMemoryForLabel(sizeof(TerrainManager), alignof(TerrainManager), kMemTerrain, __FILE__, __LINE__);
    s_TerrainManager = new (memory) TerrainManager();
    SetTerrainModuleInterface(s_TerrainManager);
}

void StopTerrainManager()
{
    if (s_TerrainManager == nullptr)
        return;
    // The interface is withdrawn before the object dies, so other modules cannot reach a
    // half-destroyed manager through it. The static pointer is cleared last because FreeMemory
    // still needs it.
    SetTerrainModuleInterface(nullptr);
    s_TerrainManager->~TerrainManager();
    FreeMemory(s_TerrainManager, kMemTerrain);
    s_TerrainManager = nullptr;
}

namespace
{
// A free function that looks the manager up at call time, so the callback carries no pointer to it
// and does nothing when none is running.
void TerrainManagerSceneCulled(const CullingOutput& output, const SceneNodeList* lists)
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->OnSceneCulled(output, lists);
}
} // namespace

TerrainManager::TerrainManager() : m_ActiveTerrains(kMemRenderer), m_TreeNodesDone(kMemTerrain)
{
    GetCallbackRegistry().cullingOutput.Register(&TerrainManagerSceneCulled);
}

TerrainManager::~TerrainManager()
{
    // Has to name the same function as the constructor's Register, or the entry would stay in the
    // registry after the manager is gone.
    GetCallbackRegistry().cullingOutput.Unregister(&TerrainManagerSceneCulled);
    // Retired nodes otherwise wait for the next AddTreeSceneNodes, and none follows once the
    // manager is destroyed.
    FreeRetiredTreeRenderNodes();
}

void TerrainManager::AddTerrain(Component& component)
{
    Terrain* terrain = AsTerrain(component);
    if (terrain != nullptr && std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), terrain) == m_ActiveTerrains.end())
        m_ActiveTerrains.push_back(terrain);
}

void TerrainManager::RemoveTerrain(Component& component)
{
    // A component that is no terrain becomes null here. AddTerrain never stores null, so the
    // search then ends at end() and nothing is removed.
    Terrain** found = std::find(m_ActiveTerrains.begin(), m_ActiveTerrains.end(), AsTerrain(component));
    if (found == m_ActiveTerrains.end())
        return;
    // Later terrains move down one place: the order of registration is kept.
    std::copy(found + 1, m_ActiveTerrains.end(), found);
    m_ActiveTerrains.pop_back();
}

Component* TerrainManager::GetActiveTerrain()
{
    return m_ActiveTerrains.empty() ? nullptr : m_ActiveTerrains[0];
}

TerrainRenderer* TerrainManager::FindNeighborRenderer(const Terrain& terrain, const TerrainRenderer& own, int32_t side,
    const CullingCameraKey& camera)
{
    // Neighbours are held by instance ID, not by pointer. 0 means no neighbour on that side, and
    // an ID that no longer resolves to a terrain is treated the same way.
    const int32_t id = terrain.GetNeighborID(Terrain::NeighborSide(side));
    if (id == 0)
        return nullptr;
    Object* object = ResolveInstanceID(id);
    if (object == nullptr || !object->IsDerivedFrom(*Terrain::GetClassTypeRecord()))
        return nullptr;
    Terrain& neighbor = *static_cast<Terrain*>(object);
    if (!DrawsPatches(neighbor))
        return nullptr;
    // `false` looks the set up without creating it, so a neighbour without renderers for this
    // camera counts as absent and the side stays unlinked.
    TerrainCameraRenderers* set = neighbor.GetCameraRenderers(camera, false);
    if (set == nullptr)
        return nullptr;
    const TerrainData* ownData = terrain.GetTerrainData();
    const TerrainData* otherData = neighbor.GetTerrainData();
    if (ownData == nullptr || otherData == nullptr)
        return nullptr;
    // Level count and heightmap width must both agree. If either differs, the side's warning is
    // logged against the asking terrain and null is returned, so the two are not linked.
    if (set->patches->GetLevels() != own.GetLevels() ||
        ownData->GetHeightmap().GetWidth() != otherData->GetHeightmap().GetWidth())
    {
        ReportLogEntry(kNeighborWarnings[side], 0, __FILE__, __LINE__, kLogModeWarning, terrain.GetInstanceID());
        return nullptr;
    }
    return set->patches;
}

void TerrainManager::CullAllTerrains(const ScriptableCullingParameters& camera, const CullingParametersBase& scene)
{
    dynamic_array<CulledTerrain> culled(kMemTempAlloc);
    culled.reserve(m_ActiveTerrains.size());
    // Pending changes, materials and renderers follow while the terrains are walked; a change of
    // the list by them is not expected, but a copy keeps the walk sound.
    const dynamic_array<Terrain*> active(m_ActiveTerrains, kMemTempAlloc);
    for (Terrain* terrain : active)
    {
        const GameObject* gameObject = terrain->GetGameObjectPtr();
        // The camera has to accept the object twice, by layer and by scene: layer 8 needs bit 8 of
        // the culling mask, and the two scene masks need at least one bit in common.
        if (gameObject == nullptr || (scene.m_CullingMask & (1u << (gameObject->GetLayer() & 31))) == 0 ||
            (gameObject->GetCullSceneMask() & scene.m_SceneMask) == 0)
            continue;
        // A move is handled before the renderer set is fetched below, so the rest of the pass does
        // not work with a set taken ahead of the flush.
        if (terrain->UpdateCachedPosition(terrain->GetPosition()))
            terrain->Flush();
        // Collection has to come before the fetch: `culled` keeps the raw set pointer through all
        // the loops below, and collecting later could leave it dangling.
        terrain->GarbageCollectRenderers();
        terrain->ApplyPendingChanges();
        terrain->UpdateMaterials();
        // `true` creates the set when the camera has none. The neighbour search and the tree
        // methods pass `false` and rely on this call having been made.
        TerrainCameraRenderers* set = terrain->GetCameraRenderers(camera.m_CameraKey, true);
        if (set == nullptr)
            continue;
        TerrainData* data = terrain->GetTerrainData();
        const Vector3f size = data->GetHeightmap().GetSize();
        // No extent in x or z means no surface to draw. The height is not tested, so a perfectly
        // flat terrain still passes.
        if (size.x == 0.0f || size.z == 0.0f)
            continue;
        // Terrains that failed a test above never get in here, which is why the later loops use
        // the game object and the renderer set without testing them again.
        culled.push_back({terrain, set});
        data->GetSplatDatabase().RecalculateBasemapIfDirty();
        if (DrawsPatches(*terrain))
        {
            // An equality, not a bit test: only when the heightmap is the sole thing drawn does
            // the base map distance become the largest finite float, out of reach in practice.
            // With trees or details also enabled, the terrain's own distance applies.
            const float baseMapDistance = terrain->GetEditorRenderFlags() == Terrain::kRenderHeightmap
                ? 3.4028235e38f
                : terrain->GetBasemapDistance();
            set->patches->SelectLOD(
                camera, terrain->GetHeightmapMaximumLOD(), terrain->GetHeightmapPixelError(), baseMapDistance);
        }
    }

    for (CulledTerrain& entry : culled)
    {
        if (!DrawsPatches(*entry.terrain))
            continue;
        TerrainRenderer& own = *entry.renderers->patches;
        // Filled by side number; a side with no usable neighbour holds null, which is passed on so
        // that a link from an earlier cull is replaced.
        TerrainRenderer* neighbors[4];
        for (int32_t side = 0; side < 4; ++side)
            neighbors[side] = FindNeighborRenderer(*entry.terrain, own, side, camera.m_CameraKey);
        // The parameters run left, top, right, bottom, which is not the order of the warnings
        // table. Indexing with the named sides does the mapping, so the enumerators must not be
        // swapped for plain 0 to 3.
        own.SetNeighbors(neighbors[Terrain::kNeighborLeft], neighbors[Terrain::kNeighborTop],
            neighbors[Terrain::kNeighborRight], neighbors[Terrain::kNeighborBottom]);
    }
    // A loop of its own: inside the linking loop, a terrain would be stitched while those later in
    // the list still held the links of an earlier cull.
    for (CulledTerrain& entry : culled)
        if (DrawsPatches(*entry.terrain))
            entry.renderers->patches->EnforceNeighbourConstraints();

    // These three arrays are scratch space shared by all terrains of the loop; each terrain
    // overwrites what the one before it left.
    dynamic_array<Material*> materials(kMemTempAlloc);
    dynamic_array<int32_t> materialIDs(kMemTempAlloc);
    dynamic_array<const SharedLightData*> lights(kMemRenderer);
    for (CulledTerrain& entry : culled)
    {
        Terrain& terrain = *entry.terrain;
        const int32_t layer = int32_t(terrain.GetGameObjectPtr()->GetLayer());
        if (DrawsPatches(terrain))
        {
            terrain.GetSplatMaterials(materials);
            // Leaving the elements uninitialized is fine only because the loop below writes each
            // one. A null material becomes ID 0, which keeps the positions in step with
            // `materials`.
            materialIDs.resize_uninitialized(materials.size());
            for (size_t i = 0; i < materials.size(); ++i)
                materialIDs[i] = InstanceIDOrZero(materials[i]);
            const TerrainMaterialSet* set = terrain.GetMaterialSet();
            TerrainRenderParameters parameters;
            parameters.culling = &camera;
            parameters.layer = layer;
            parameters.castShadows = terrain.GetCastShadows();
            parameters.reflectionProbeUsage = terrain.GetReflectionProbeUsage();
            // The anchor is the terrain's transform, and it is given only when reflection probes
            // are in use; usage 0 sends ID 0.
            parameters.probeAnchorID = terrain.GetReflectionProbeUsage() > 0
                ? InstanceIDOrZero(terrain.GetGameObjectPtr()->GetTransform())
                : 0;
            // Points into the scratch array, which the next terrain resizes and overwrites, so the
            // pointer is good only for the Render call below.
            parameters.splatMaterials = materialIDs.data();
            parameters.splatMaterialCount = int32_t(materialIDs.size());
            parameters.baseMapMaterial = set != nullptr ? InstanceIDOrZero(set->GetBaseMapMaterial()) : 0;
            entry.renderers->patches->Render(parameters);
        }
        // Details share the trees-and-foliage switch with the trees but have their own render flag
        // and distance, so either can be drawn without the other.
        if ((terrain.GetEditorRenderFlags() & Terrain::kRenderDetails) != 0 && terrain.GetDrawTreesAndFoliage() &&
            double(terrain.GetDetailObjectDistance()) > kMinimumDrawDistance)
            entry.renderers->details->Render(camera, layer, terrain.GetCollectDetailPatches(),
                terrain.GetDetailObjectDistance(), terrain.GetDetailObjectDensity());
        if (DrawsTrees(terrain))
        {
            // The probes baked for this terrain's trees, found by the terrain's probe-set hash.
            int32_t probeOffset = -1, probeCount = 0;
            const LightmapSettings* lightmaps = GetLightmapSettings();
            const LightProbes* probes = lightmaps != nullptr ? lightmaps->GetLightProbes() : nullptr;
            if (terrain.GetBakeLightProbesForTrees() && terrain.GetTerrainData() != nullptr && probes != nullptr)
                probes->FindNonTetrahedralizedProbeSet(terrain.GetExplicitProbeSetHash(), probeOffset, probeCount);
            // Called even when the probe lookup was skipped: offset -1 with count 0 then replaces
            // any range that an earlier cull set on this renderer.
            entry.renderers->trees->SetLightProbeRange(probeOffset, probeCount);
            // Here the layer chooses the lights, by their culling masks; the resulting array is
            // reused for the next terrain, so its pointers serve this Render call.
            CollectTreeLights(uint32_t(layer), lights);
            entry.renderers->trees->Render(camera, lights.data(), lights.size(), layer, terrain.GetTreeDistance(),
                terrain.GetTreeBillboardDistance(), terrain.GetTreeCrossFadeLength());
        }
    }
}

void TerrainManager::AddTreeSceneNodes(const ScriptableCullingParameters& camera, dynamic_array<CullingNode>& outNodes,
    dynamic_array<AABB>& outBounds)
{
    // The last camera's render nodes are built: nodes retired since then are no longer named.
    FreeRetiredTreeRenderNodes();
    for (Terrain* terrain : m_ActiveTerrains)
        if (DrawsTrees(*terrain))
            if (TerrainCameraRenderers* set = terrain->GetCameraRenderers(camera.m_CameraKey, false))
                set->trees->CollectTreeRenderers(outNodes, outBounds);
    // Each node of this camera's list is brought up to date at most once.
    m_TreeNodesDone.resize_initialized(outNodes.size(), 0);
    // Clears the flags left from the previous camera, whatever the resize kept. There is one flag
    // for each entry of the whole output list, including entries the caller had already put in,
    // because OnSceneCulled uses the node's position in that list as the index.
    std::fill(m_TreeNodesDone.begin(), m_TreeNodesDone.end(), uint8_t(0));
}

void TerrainManager::OnSceneCulled(const CullingOutput& output, const SceneNodeList* lists)
{
    // Outside play mode no node is prepared and the flags stay as they are.
    if (!IsWorldPlaying() || lists == nullptr)
        return;
    const SceneNodeList& trees = lists[kSceneNodeListTerrain];
    const IndexList& visible = output.m_Visible[kSceneNodeListTerrain];
    for (int32_t i = 0; i < visible.m_Size; ++i)
    {
        const int32_t index = visible.m_Indices[i];
        // The flags describe the last camera's list while the indices come from the view just
        // culled, so an index has to fit both lengths. A node already seen in an earlier view of
        // the same camera is skipped: if two views both show node 7, only the first prepares it.
        if (index < 0 || uint64_t(index) >= trees.m_Count || size_t(index) >= m_TreeNodesDone.size() ||
            m_TreeNodesDone[size_t(index)] != 0)
            continue;
        m_TreeNodesDone[size_t(index)] = 1;
        // The cast checks nothing, so each renderer in the terrain node list has to be a
        // TreeRenderNode. A node without an owner is passed over, though its flag is already set.
        auto* node = static_cast<TreeRenderNode*>(trees.m_Nodes[index].m_Renderer);
        if (node != nullptr && node->GetOwner() != nullptr)
            node->GetOwner()->PrepareVisibleNode(*node);
    }
}

void TerrainManager::RegisterTreeLODFades(const CullingCameraKey& camera, dynamic_array<LODGroupManager*>& inOutManagers)
{
    for (Terrain* terrain : m_ActiveTerrains)
    {
        if (!DrawsTrees(*terrain))
            continue;
        TerrainCameraRenderers* set = terrain->GetCameraRenderers(camera, false);
        const LODGroupManager* manager = set != nullptr ? set->trees->GetLODGroupManager() : nullptr;
        // A negative index names no slot, and converted to size_t it would become a huge one, so
        // it has to be rejected before the conversion.
        if (manager == nullptr || manager->GetLODDataIndex() < 0)
            continue;
        const size_t index = size_t(manager->GetLODDataIndex());
        // With two entries and index 4, the array grows to five: slots 2 and 3 become null and
        // slot 4 takes the manager. Entries already there keep their places.
        if (index >= inOutManagers.size())
            inOutManagers.resize_initialized(index + 1, nullptr);
        inOutManagers[index] = const_cast<LODGroupManager*>(manager);
    }
}

void TerrainManager::GetActiveTerrains(dynamic_array<Component*>& outTerrains)
{
    // Appends in order of registration and does not clear the array, so entries the caller already
    // holds stay in front.
    for (Terrain* terrain : m_ActiveTerrains)
        outTerrains.push_back(terrain);
}

Object* TerrainManager::GetTerrainAsset(const Component& terrain)
{
    if (!terrain.IsDerivedFrom(*Terrain::GetClassTypeRecord()))
        return nullptr;
    return static_cast<const Terrain&>(terrain).GetTerrainData();
}

bool TerrainManager::GetTerrainPosition(const Component& terrain, Vector3f& outPosition)
{
    // static_cast verifies nothing, so the type test has to come first. Here and in the two
    // queries below, false leaves the output as it was.
    if (!terrain.IsDerivedFrom(*Terrain::GetClassTypeRecord()))
        return false;
    outPosition = static_cast<const Terrain&>(terrain).GetPosition();
    return true;
}

bool TerrainManager::GetTerrainWorldBounds(const Object& terrain, AABB& outBounds)
{
    if (!terrain.IsDerivedFrom(*Terrain::GetClassTypeRecord()))
        return false;
    outBounds = static_cast<const Terrain&>(terrain).GetWorldBounds();
    return true;
}

bool TerrainManager::GetTerrainChunkDynamicUVST(const Object& terrain, Vector4f& outScaleOffset)
{
    if (!terrain.IsDerivedFrom(*Terrain::GetClassTypeRecord()))
        return false;
    outScaleOffset = static_cast<const Terrain&>(terrain).GetChunkDynamicUVST();
    return true;
}

bool TerrainManager::CollectTerrainPatchMeshData(Object* terrainData, const Vector3f& position,
    const AABB& worldBounds, dynamic_array<TerrainPatchMeshPiece>& outPieces)
{
    if (terrainData == nullptr || !terrainData->IsDerivedFrom(*TerrainData::GetClassTypeRecord()))
        return false;
    // A temporary renderer built from the data's ID and a position, tied to no camera. This lets
    // terrain data be read even when no active terrain shows it.
    const TerrainRenderer renderer(terrainData->GetInstanceID(), position);
    renderer.CollectPatchMeshData(worldBounds, outPieces);
    return true;
}

bool TerrainManager::SampleTerrainDataHeight(Object* object, const Vector3f& terrainPosition, const Vector3f& point,
    float& outHeight)
{
    if (object == nullptr || !object->IsDerivedFrom(*TerrainData::GetClassTypeRecord()))
        return false;
    const Heightmap& heightmap = static_cast<const TerrainData*>(object)->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    // Maps the point to 0..1 across the terrain: with the terrain at x = 100 and a width of 500, a
    // point at x = 350 gives 0.5. A width of zero makes the factor infinite, so the product is
    // infinite or NaN and the range test below rejects it.
    const float nx = (point.x - terrainPosition.x) * (1.0f / size.x);
    const float nz = (point.z - terrainPosition.z) * (1.0f / size.z);
    // A NaN passes neither test written this way round.
    if (!(nx >= 0.0f && nx <= 1.0f) || !(nz >= 0.0f && nz <= 1.0f))
        return false;
    const float height = heightmap.GetInterpolatedHeight(nx, nz) + terrainPosition.y;
    // The range test covers x and z only; a non-finite terrainPosition.y, or a sum that overflows,
    // is caught here before the output is written.
    if (!std::isfinite(height))
        return false;
    outHeight = height;
    return true;
}

void TerrainManager::OffsetLoadedTerrainLightmapIndices(ApplyLoadedStateQueue& loadedObjects, int32_t staticOffset,
    int32_t realtimeOffset, bool staticRefused)
{
    const TypeRecord& terrainType = *Terrain::GetClassTypeRecord();
    const int32_t bucket = ApplyLoadedStateQueue::GetBucketForClass(terrainType);
    for (const ApplyLoadedStateQueue::Item& item : loadedObjects.GetBucket(bucket))
    {
        // The bucket is chosen by class, but each entry's recorded type is still tested, and so is
        // the object found for its ID, before the cast to Terrain.
        if (item.type == nullptr || !item.type->IsDerivedFrom(terrainType))
            continue;
        Object* object = FindRegisteredObject(item.instanceID);
        if (object == nullptr || !object->IsDerivedFrom(terrainType))
            continue;
        Terrain& terrain = static_cast<Terrain&>(*object);
        // Two 16-bit indices share one word, baked low and realtime high: 0x00020005 holds baked 5
        // and realtime 2. Each half is offset separately and must still fit 16 bits when they are
        // joined again, or the baked index would spill into the realtime one.
        const uint32_t packed = terrain.GetPackedLightmapIndices();
        const uint32_t baked = OffsetLoadedLightmapIndex(uint16_t(packed & 0xFFFFu), staticOffset, staticRefused);
        // `staticRefused` concerns the baked index alone, so the realtime half passes false.
        const uint32_t realtime = OffsetLoadedLightmapIndex(uint16_t(packed >> 16), realtimeOffset, false);
        terrain.SetPackedLightmapIndices(baked | (realtime << 16));
    }
}

void TerrainManager::ShiftTerrainLightmapIndices(uint32_t staticEnd, int32_t staticDelta, uint32_t realtimeEnd,
    int32_t realtimeDelta)
{
    // Baked and realtime indices each have their own end and delta, so one kind can move while the
    // other, given a delta of 0, stays in place.
    const LightmapIndexShift baked {staticEnd, staticDelta};
    const LightmapIndexShift realtime {realtimeEnd, realtimeDelta};
    for (Terrain* terrain : m_ActiveTerrains)
    {
        const uint32_t packed = terrain->GetPackedLightmapIndices();
        const uint32_t shiftedBaked = ShiftLightmapIndex(uint16_t(packed & 0xFFFFu), baked);
        const uint32_t shiftedRealtime = ShiftLightmapIndex(uint16_t(packed >> 16), realtime);
        terrain->SetPackedLightmapIndices(shiftedBaked | (shiftedRealtime << 16));
    }
}

void TerrainManager::UnloadGraphicsResources()
{
    for (Terrain* terrain : m_ActiveTerrains)
        for (const TerrainCameraRenderers& set : terrain->GetRendererSets())
            set.patches->UnloadGfxResources();
}

void TerrainManager::ClearAllLightmapSettings()
{
    dynamic_array<Object*> terrains(kMemTempAlloc);
    FindObjectsOfType(Terrain::GetClassTypeRecord(), terrains);
    // Scale 1 and offset 0 leave lightmap coordinates unchanged.
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    for (Object* object : terrains)
    {
        // Persistent terrains are skipped, so their stored lightmap settings are not altered.
        if (object->IsPersistent())
            continue;
        Terrain& terrain = static_cast<Terrain&>(*object);
        // Both lightmap slots, 0 and 1, are reset to index -1 and then to the identity transform;
        // resetting one alone would leave the other pointing at its old lightmap.
        terrain.SetLightmapIndex(-1, 0);
        terrain.SetLightmapIndex(-1, 1);
        terrain.SetLightmapScaleOffset(identity, 0);
        terrain.SetLightmapScaleOffset(identity, 1);
    }
}

Material* TerrainManager::GetBaseMapMaterial(const Component& component)
{
    if (!component.IsDerivedFrom(*Terrain::GetClassTypeRecord()))
        return nullptr;
    // A terrain may have no material set yet, so null can mean that as well as a component of
    // another type.
    const TerrainMaterialSet* set = static_cast<const Terrain&>(component).GetMaterialSet();
    return set != nullptr ? set->GetBaseMapMaterial() : nullptr;
}

int32_t TerrainManager::GetBaseMapTextureProperty()
{
    return TerrainMaterialSet::GetBaseMapTextureProperty();
}

Mesh* TerrainManager::GetTerrainGIQuadMesh(Component& component)
{
    Terrain* terrain = AsTerrain(component);
    return terrain != nullptr ? terrain->GetGIQuadMesh() : nullptr;
}

bool TerrainManager::CreateTerrainPatchMeshes(Object* terrainData, const Vector3f& position, dynamic_array<Mesh*>& outMeshes)
{
    // Rejects null too, so terrainData can be dereferenced below.
    if (AsTerrainData(terrainData) == nullptr)
        return false;
    const TerrainRenderer renderer(terrainData->GetInstanceID(), position);
    renderer.CreatePatchMeshes(outMeshes);
    return true;
}

GameObject* TerrainManager::CreateTerrainGameObject(Object* terrainData)
{
    // Only terrain data can be shown; anything else leaves the new terrain without an asset.
    TerrainData* asset = AsTerrainData(terrainData);
    // Made inactive and activated with its asset, so the terrain joins the manager (and makes its
    // materials) once, for that asset; it is drawn from the next cull on.
    GameObject& gameObject = CreateGameObjectWithHideFlags("Terrain", false, 0, {"Transform", "Terrain"});
    // ID 0 stands for no asset. The assignment has to stay ahead of Activate, which is the point
    // where the terrain joins the manager.
    if (Terrain* terrain = static_cast<Terrain*>(FindComponentOfType(gameObject, *Terrain::GetClassTypeRecord())))
        terrain->SetTerrainData(asset != nullptr ? asset->GetInstanceID() : 0);
    gameObject.Activate();
    TerrainPhysicsModuleInterface& physics = GetTerrainPhysicsModuleInterface();
    // Physics is optional: without its module the object is returned with no collider. With it,
    // the collider is requested even when `asset` is null.
    if (physics.IsModulePresent())
        physics.CreateTerrainCollider(gameObject, asset);
    return &gameObject;
}

bool TerrainManager::GetHeightmapSize(Object& terrainData, Vector3f& outSize)
{
    const TerrainData* data = AsTerrainData(&terrainData);
    if (data == nullptr)
        return false;
    outSize = data->GetHeightmap().GetSize();
    return true;
}

PhysicsHeightField* TerrainManager::GetPhysicsHeightField(Object& terrainData)
{
    TerrainData* data = AsTerrainData(&terrainData);
    return data != nullptr ? data->GetHeightmap().GetPhysicsHeightField() : nullptr;
}

bool TerrainManager::GetHeightmapScale(Object& terrainData, Vector3f& outScale)
{
    const TerrainData* data = AsTerrainData(&terrainData);
    if (data == nullptr)
        return false;
    outScale = data->GetHeightmap().GetScale();
    return true;
}

void TerrainManager::LinkTerrainCollider(Object& terrainData, Component& collider)
{
    // An object that is not terrain data is ignored without a report, here and in the unlink
    // below, so callers get no sign that nothing was linked.
    if (TerrainData* data = AsTerrainData(&terrainData))
        data->GetHeightmap().LinkCollider(collider);
}

void TerrainManager::UnlinkTerrainCollider(Object& terrainData, Component& collider)
{
    if (TerrainData* data = AsTerrainData(&terrainData))
        data->GetHeightmap().UnlinkCollider(collider);
}

void TerrainManager::GetTreeInstances(Object& terrainData, dynamic_array<TerrainTreeInstanceInfo>& outInstances)
{
    TerrainData* data = AsTerrainData(&terrainData);
    if (data == nullptr)
        return;
    for (const TreeInstance& tree : data->GetTreeDatabase().GetInstances())
    {
        TerrainTreeInstanceInfo info;
        // The position goes out as the tree database stores it; no terrain position or size is
        // applied here.
        info.position[0] = tree.position.x;
        info.position[1] = tree.position.y;
        info.position[2] = tree.position.z;
        info.widthScale = tree.widthScale;
        info.heightScale = tree.heightScale;
        // Refers to a place in the prototype list, the order in which GetTreePrototypePrefabs
        // hands out the prefabs.
        info.prototypeIndex = tree.index;
        outInstances.push_back(info);
    }
}

void TerrainManager::GetTreePrototypePrefabs(Object& terrainData, dynamic_array<int32_t>& outPrefabs)
{
    TerrainData* data = AsTerrainData(&terrainData);
    if (data == nullptr)
        return;
    // Each prototype gets an entry, even one whose prefab ID is 0. Leaving such entries out would
    // shift the later ones, and a tree's prototypeIndex would then select the wrong prefab.
    for (const TreePrototype& prototype : data->GetTreeDatabase().GetTreePrototypes())
        outPrefabs.push_back(prototype.prefab.m_InstanceID);
}
