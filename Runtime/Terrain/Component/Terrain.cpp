/*
 * Ties one terrain's asset, settings and materials to the renderers that draw it for each camera.
 * The asset is held by instance ID and looked up when needed, so callers handle a null result. A
 * renderer set is built on a camera's first request and given the current settings; later setters
 * either push a value into the existing sets or destroy them with a flush. Asset change flags
 * mostly collect in a pending mask, which is applied in one pass. Material and user-list work
 * follows registration: joining the manager makes the material set, leaving it frees that set and
 * every renderer.
 */
#include "Runtime/Terrain/Component/Terrain.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Terrain/Details/DetailRenderer.h"
#include "Runtime/Terrain/Manager/TerrainManager.h"
#include "Runtime/Terrain/Rendering/TerrainMaterialSet.h"
#include "Runtime/Terrain/Rendering/TerrainRenderer.h"
#include "Runtime/Terrain/TerrainData/TerrainChangedFlags.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"

namespace
{
constexpr PersistentTypeID kTerrainClassID = 218;
/// Hidden, unsaved and not editable: objects the terrain makes for itself.
constexpr uint32_t kTerrainOwnedHideFlags = 61;

// Pairs with DeleteTerrainOwned: memory comes from the terrain label and the object is built in
// place, so plain delete must not be used on the result.
template<class T, class... Args>
T* NewTerrainOwned(Args&&... args)
{
    void* memory = AllocateMemoryForLabel(sizeof(T), alignof(T), kMemTerrain, __FILE__, __LINE__);
    return new (memory) T(std::forward<Args>(args)...);
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
// The destructor is called by hand because FreeMemory only gets the raw block.
template<class T>
void DeleteTerrainOwned(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeMemory(object, kMemTerrain);
    object = nullptr;
}

// Without a time manager each call gives 0, so renderer sets stamped that way show an age of 0
// frames.
int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

/// Unequal also when either side is not a number, so a NaN setting always counts as a change.
bool FloatsDiffer(float a, float b)
{
    return !(a == b);
}

bool Vector4sDiffer(const Vector4f& a, const Vector4f& b)
{
    return FloatsDiffer(a.x, b.x) || FloatsDiffer(a.y, b.y) || FloatsDiffer(a.z, b.z) || FloatsDiffer(a.w, b.w);
}

// The cast relies on InitializeClass registering this handler for the Terrain type record only.
// The message's value carries the change flags.
void HandleTerrainChanged(Object* receiver, int32_t, MessageData* data)
{
    static_cast<Terrain*>(receiver)->OnTerrainChanged(int32_t(data->m_Value));
}
} // namespace

// The terrain module's registration registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Terrain, kTerrainClassID)

void RegisterTerrainClass()
{
    RegisterCatalogueClass(kTerrainClassID, &Terrain::CreateInstance, int32_t(sizeof(Terrain)),
        ClassCallbacks{&Terrain::InitializeClass, nullptr, nullptr});
}

void Terrain::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnTerrainChangedMessage, &HandleTerrainChanged,
        g_OnTerrainChangedMessage.m_ParameterType);
}

Terrain::Terrain(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_RendererSets(kMemDynamicArray)
{
}

Terrain::~Terrain()
{
    // Sets still held here were never flushed (the terrain was not registered): free them too.
    Flush();
    // Already null when RemoveFromManager ran; this covers a terrain destroyed while it still
    // holds its set.
    DeleteTerrainOwned(m_MaterialSet);
    if (m_SplatPropertySheet != nullptr)
        ReleaseSharedParameterSheet(m_SplatPropertySheet);
}

// Repeats the member initialisers of the class, so a default changed in one place must change in
// the other. The asset reference, neighbours, splat property block and registration state are
// kept.
void Terrain::Reset()
{
    Super::Reset();
    m_HeightmapPixelError = 5.0f;
    m_HeightmapMaximumLOD = 0;
    m_SplatMapDistance = 1000.0f;
    m_TreeDistance = 5000.0f;
    m_TreeBillboardDistance = 50.0f;
    m_TreeCrossFadeLength = 5.0f;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0f;
    m_DetailObjectDensity = 1.0f;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = kMaterialStandard;
    m_LegacySpecular = ColorRGBA32{127, 127, 127, 255};
    m_LegacyShininess = 0.078125f;
    m_MaterialTemplate = 0;
    m_LightmapTilingOffset = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapTilingOffsetDynamic = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_LightmapIndex = uint16_t(kNoLightmap);
    m_LightmapIndexDynamic = uint16_t(kNoLightmap);
    m_DynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_ChunkDynamicUVST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    m_BakeLightProbesForTrees = true;
    m_ExplicitProbeSetHash = Hash128{};
    m_TreeLODBiasMultiplier = 1.0f;
    m_CollectDetailPatches = true;
    m_EditorRenderFlags = kRenderAll;
    m_FreeUnusedRenderingResources = true;
    // The quad is rebuilt by the next GetGIQuadMesh call.
    DestroyGIQuadMesh();
}

void Terrain::DestroyGIQuadMesh()
{
    if (m_GIQuadMesh != nullptr)
        DestroyObjectInstance(m_GIQuadMesh);
    m_GIQuadMesh = nullptr;
}

// Returns null when the mesh object can't be created; nothing is cached then, so the next call
// tries again.
Mesh* Terrain::GetGIQuadMesh()
{
    if (m_GIQuadMesh != nullptr)
        return m_GIQuadMesh;
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->SetHideFlags(kTerrainOwnedHideFlags);
    // Corners run x first, then z: 0 is (0, 0), 1 is (1, 0), 2 is (0, 1), 3 is (1, 1). The uvs
    // below use the same order, which makes uv equal to (x, z).
    const Vector3f positions[4] = {
        Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f), Vector3f(1.0f, 0.0f, 1.0f)};
    const Vector2f uvs[4] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f)};
    mesh->SetVertices(positions, 4);
    mesh->SetUVs(0, uvs, 4);
    // Two triangles share the edge between corners 1 and 2 and wind the same way, so both halves
    // of the quad face the same side.
    const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
    // The mesh takes indices as raw bytes: six 16-bit values make a 12-byte buffer, filled
    // completely by the copy.
    dynamic_array<uint8_t> indices(kMemVertexData);
    indices.resize_uninitialized(sizeof(triangles));
    std::memcpy(indices.data(), triangles, sizeof(triangles));
    dynamic_array<SubMesh> subMeshes;
    SubMesh quad;
    quad.indexCount = 6;
    quad.vertexCount = 4;
    // Centre 0.5 with half-size 0.5 spans 0 to 1 in x and z; y has no thickness because the quad
    // is flat.
    quad.localAABB = AABB(Vector3f(0.5f, 0.0f, 0.5f), Vector3f(0.5f, 0.0f, 0.5f));
    subMeshes.push_back(quad);
    mesh->SetIndexData(indices, subMeshes);
    mesh->SetBounds(quad.localAABB);
    // Cached only once the mesh is fully built.
    m_GIQuadMesh = mesh;
    return mesh;
}

void Terrain::ReleaseBeforeDestroy()
{
    DestroyGIQuadMesh();
    if (m_SplatPropertySheet != nullptr)
        ReleaseSharedParameterSheet(m_SplatPropertySheet);
    // Nulling the pointer keeps the destructor, which releases any sheet it still finds, from
    // releasing this one twice.
    m_SplatPropertySheet = nullptr;
    Super::ReleaseBeforeDestroy();
}

// ---------------------------------------------------------------------------------------------
// Manager membership and the asset

void Terrain::AddToManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->AddTerrain(*this);
    // From here SetTerrainData keeps the asset's user lists in step itself.
    m_Registered = true;
    TerrainData* data = GetTerrainData();
    // The set must exist before UpdateMaterials, which returns at once without one.
    if (m_MaterialSet == nullptr)
        m_MaterialSet = NewTerrainOwned<TerrainMaterialSet>();
    UpdateMaterials();
    if (data != nullptr)
        data->AddUser(GetGameObjectPtr());
}

// Undoes AddToManager. The manager lets go of the terrain first, then the asset, and only then are
// the materials and renderers destroyed.
void Terrain::RemoveFromManager()
{
    if (TerrainManager* manager = GetTerrainManager())
        manager->RemoveTerrain(*this);
    m_Registered = false;
    if (TerrainData* data = GetTerrainData())
        data->RemoveUser(GetGameObjectPtr());
    // The materials are released through the set, so this has to come before the set itself is
    // deleted.
    if (m_MaterialSet != nullptr)
        m_MaterialSet->ReleaseMaterials();
    DeleteTerrainOwned(m_MaterialSet);
    Flush();
}

void Terrain::SetTerrainData(int32_t instanceID)
{
    if (instanceID == m_TerrainData)
        return;
    // An unregistered terrain is in no user list; AddToManager adds it to whichever asset is set
    // by then.
    if (m_Registered)
    {
        // GetTerrainData resolves m_TerrainData, so the old asset must be looked up before the
        // field is overwritten below.
        if (TerrainData* old = GetTerrainData())
            old->RemoveUser(GetGameObjectPtr());
        if (TerrainData* next = TerrainData::FindByInstanceID(instanceID))
            next->AddUser(GetGameObjectPtr());
    }
    m_TerrainData = instanceID;
    // Existing patch and detail renderers were built with the old asset's ID and the tree
    // renderers with its tree database, so none can be kept.
    Flush();
}

TerrainData* Terrain::GetTerrainData() const
{
    return TerrainData::FindByInstanceID(m_TerrainData);
}

// Falls back to the origin when there is no GameObject or no transform.
Vector3f Terrain::GetPosition() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

AABB Terrain::GetWorldBounds() const
{
    const Vector3f position = GetPosition();
    // Probe look-ups ask from the flattening jobs too: the thread-safe resolve, which loads nothing.
    const auto* data = static_cast<const TerrainData*>(
        ResolveReferenceOfClass(m_TerrainData, TerrainData::GetClassTypeRecord(), true));
    if (data != nullptr)
    {
        const Heightmap& heightmap = data->GetHeightmap();
        // Patch (0, 0) at the highest level is the single root patch that covers the whole
        // heightmap. Its box is relative to the terrain, so only the centre is moved; rotation and
        // scale play no part.
        AABB bounds = heightmap.GetPatchBounds(0, 0, heightmap.GetLevels());
        bounds.m_Center += position;
        return bounds;
    }
    AABB bounds;
    bounds.m_Center = position;
    bounds.m_Extent = Vector3f(0.0f, 0.0f, 0.0f);
    return bounds;
}

float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    const TerrainData* data = GetTerrainData();
    if (data == nullptr)
    {
        ReportLogEntry("Terrain has no valid TerrainData!", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return 0.0f;
    }
    const Vector3f local = worldPosition - GetPosition();
    const Vector3f size = data->GetHeightmap().GetSize();
    // The lookup takes coordinates as fractions of the terrain's size: with the terrain at x = 100
    // and 500 wide, world x = 350 gives 250 / 500 = 0.5.
    return data->GetHeightmap().GetInterpolatedHeight(local.x / size.x, local.z / size.z);
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    dynamic_array<int32_t> patches(kMemTempAlloc);
    // Fills the list with the patches it recomputed; an empty list means no deferred edit was
    // waiting, and nothing else is touched.
    data->GetHeightmap().RecomputeInvalidPatches(patches);
    if (patches.empty())
        return;
    // Tree positions depend on the heights, so they are recalculated once in the shared database
    // before the per-camera renderers are refreshed.
    data->GetTreeDatabase().RecalculateTreePositions();
    for (TerrainCameraRenderers& set : m_RendererSets)
    {
        set.patches->ReloadPrecomputedError();
        set.patches->ReloadBounds();
        set.details->DropAllPatches();
    }
}

void Terrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    TreeDatabase& trees = data->GetTreeDatabase();
    // Must be read before AddTree, after which the list is no longer empty and the first tree
    // could not be told from later ones.
    const bool hadTrees = !trees.GetInstances().empty();
    if (!trees.AddTree(instance))
        return;
    const Vector3f position = GetPosition();
    for (TerrainCameraRenderers& set : m_RendererSets)
    {
        if (hadTrees)
        {
            set.trees->InjectTree();
            continue;
        }
        // A renderer made without trees may have found no usable prototype: it is made afresh.
        DeleteTerrainOwned(set.trees);
        set.trees = NewTerrainOwned<TreeRenderer>(trees, position);
        // A new renderer starts without the terrain's bias, so it is handed over again, as in
        // GetCameraRenderers.
        set.trees->SetLODBiasMultiplier(m_TreeLODBiasMultiplier);
    }
}

void Terrain::RemoveTrees(const Vector2f& point, int32_t prototypeIndex, float radius)
{
    TerrainData* data = GetTerrainData();
    // The null test comes first, so the removal runs only with an asset; a removal count of 0
    // leaves the renderers alone.
    if (data == nullptr || data->GetTreeDatabase().RemoveTrees(point, prototypeIndex, radius) == 0)
        return;
    for (TerrainCameraRenderers& set : m_RendererSets)
        set.trees->OnTreesChanged();
}

void Terrain::SetTreeLODBiasMultiplier(float value)
{
    m_TreeLODBiasMultiplier = value;
    for (TerrainCameraRenderers& set : m_RendererSets)
        set.trees->SetLODBiasMultiplier(value);
}

// The parameters run left, top, right, bottom, but the slots run left, right, bottom, top; index
// by NeighborSide and not by parameter position. IDs are kept instead of pointers, so a destroyed
// neighbour leaves no dangling pointer here.
void Terrain::SetNeighbors(const Terrain* left, const Terrain* top, const Terrain* right, const Terrain* bottom)
{
    m_Neighbors[kNeighborLeft] = InstanceIDOrZero(left);
    m_Neighbors[kNeighborRight] = InstanceIDOrZero(right);
    m_Neighbors[kNeighborBottom] = InstanceIDOrZero(bottom);
    m_Neighbors[kNeighborTop] = InstanceIDOrZero(top);
}

Vector3f Terrain::GetPatchBoundsMultiplier() const
{
    const TerrainData* data = GetTerrainData();
    return data != nullptr ? data->GetPatchBoundsMultiplier() : Vector3f(1.0f, 1.0f, 1.0f);
}

void Terrain::SetPatchBoundsMultiplier(const Vector3f& multiplier)
{
    if (TerrainData* data = GetTerrainData())
        data->SetPatchBoundsMultiplier(multiplier);
}

void Terrain::SetDetailObjectDensity(float value)
{
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // The comparison uses the clamped value: setting 1.5 while the density is 1 changes nothing
    // and keeps the detail patches.
    if (clamped == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = clamped;
    for (TerrainCameraRenderers& set : m_RendererSets)
        set.details->DropAllPatches();
}

// ---------------------------------------------------------------------------------------------
// Materials

void Terrain::SetMaterialType(int32_t value)
{
    if (value == m_MaterialType)
        return;
    m_MaterialType = value;
    UpdateMaterials();
}

void Terrain::SetMaterialTemplate(int32_t instanceID)
{
    if (instanceID == m_MaterialTemplate)
        return;
    m_MaterialTemplate = instanceID;
    UpdateMaterials();
}

void Terrain::SetLegacySpecular(const ColorRGBA32& value)
{
    if (value == m_LegacySpecular)
        return;
    m_LegacySpecular = value;
    UpdateMaterials();
}

void Terrain::SetLegacyShininess(float value)
{
    if (!FloatsDiffer(value, m_LegacyShininess))
        return;
    m_LegacyShininess = value;
    UpdateMaterials();
}

// Runs on registration and after each material setter that changes a value. Without an asset the
// set is still updated, with null data.
void Terrain::UpdateMaterials()
{
    if (m_MaterialSet == nullptr)
        return;
    TerrainData* data = GetTerrainData();
    if (data != nullptr)
    {
        // The flags of the previous update: a change of them reaches the base map one update later.
        data->GetSplatDatabase().SetMaterialRequiresSmoothness(m_MaterialSet->UsesSmoothness());
        data->GetSplatDatabase().SetMaterialRequiresMetallic(m_MaterialSet->UsesMetallic());
    }
    const TerrainShaderNames* names = nullptr;
    // The custom type shares the diffuse shader names and differs by its template material. An
    // unknown type returns here and leaves the materials as they were.
    switch (m_MaterialType)
    {
        case kMaterialStandard: names = &kTerrainStandardShaders; break;
        case kMaterialDiffuse:
        case kMaterialCustom: names = &kTerrainDiffuseShaders; break;
        case kMaterialSpecular: names = &kTerrainSpecularShaders; break;
        default: return;
    }
    Material* templateMaterial = nullptr;
    // The template is looked up for the custom type only, so a template ID left over from earlier
    // has no effect on the other types.
    if (m_MaterialType == kMaterialCustom)
        templateMaterial =
            static_cast<Material*>(ResolveReferenceOfClass(m_MaterialTemplate, Material::GetClassTypeRecord()));
    m_MaterialSet->Update(data, templateMaterial, names, m_LegacySpecular, m_LegacyShininess);
}

void Terrain::GetSplatMaterials(dynamic_array<Material*>& outMaterials) const
{
    outMaterials.clear();
    if (m_MaterialSet != nullptr)
        m_MaterialSet->GetSplatMaterials(outMaterials);
}

void Terrain::SetSplatMaterialPropertyBlock(const ShaderParameterSheet* block)
{
    if (block != nullptr)
    {
        // A sheet no renderer holds can be overwritten; one that pending patches still read is
        // replaced.
        if (m_SplatPropertySheet != nullptr && m_SplatPropertySheet->GetRefCount() == 1)
            m_SplatPropertySheet->CopyFrom(*block);
        else
        {
            // The new copy is made before the old sheet is released, so the call also works when
            // `block` is the terrain's own current sheet.
            ShaderParameterSheet* sheet = NewSharedParameterSheet(kMemMaterial);
            sheet->CopyFrom(*block);
            if (m_SplatPropertySheet != nullptr)
                ReleaseSharedParameterSheet(m_SplatPropertySheet);
            m_SplatPropertySheet = sheet;
        }
        // The contents have just changed in either branch, so the hash is computed again before
        // the renderers get the sheet.
        m_SplatPropertySheet->ComputeHash();
    }
    else if (m_SplatPropertySheet != nullptr)
    {
        ReleaseSharedParameterSheet(m_SplatPropertySheet);
        m_SplatPropertySheet = nullptr;
    }
    // Also runs after the block was dropped, handing null to each patch renderer so that none
    // keeps using the old sheet.
    for (TerrainCameraRenderers& set : m_RendererSets)
        set.patches->SetPropertySheet(m_SplatPropertySheet);
}

void Terrain::GetSplatMaterialPropertyBlock(ShaderParameterSheet& out) const
{
    if (m_SplatPropertySheet != nullptr)
        out.CopyFrom(*m_SplatPropertySheet);
    else
        out.Clear();
}

// ---------------------------------------------------------------------------------------------
// Lightmapping

void Terrain::SetLightmapIndex(int32_t value, int32_t which)
{
    // Stays at "no lightmap" when the value is out of range, so a bad index clears the chosen half
    // and keeps the other.
    uint32_t half = kNoLightmap;
    if (value >= -1 && value <= int32_t(kNoLightmap))
        half = uint32_t(value) & 0xFFFFu;
    else
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Lightmap index must be less than %d", int(kNoLightmap));
        ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    }
    // Only the chosen half is replaced: with 0xFFFF0003 stored, value 2 for the real-time half
    // gives 0x00020003. A value of -1 masks to 0xFFFF, the same as kNoLightmap.
    uint32_t packed = GetPackedLightmapIndices();
    if (which == 0)
        packed = (packed & 0xFFFF0000u) | half;
    else
        packed = (packed & 0x0000FFFFu) | (half << 16);
    SetPackedLightmapIndices(packed);
}

int32_t Terrain::GetLightmapIndex(int32_t which) const
{
    const uint16_t index = which == 0 ? m_LightmapIndex : m_LightmapIndexDynamic;
    return index == kNoLightmap ? -1 : int32_t(index);
}

uint32_t Terrain::GetPackedLightmapIndices() const
{
    return uint32_t(m_LightmapIndex) | (uint32_t(m_LightmapIndexDynamic) << 16);
}

// Both halves are compared at once, so the renderers are updated once even when both change, and
// not at all when neither does.
void Terrain::SetPackedLightmapIndices(uint32_t packed)
{
    if (packed == GetPackedLightmapIndices())
        return;
    m_LightmapIndex = uint16_t(packed & 0xFFFFu);
    m_LightmapIndexDynamic = uint16_t(packed >> 16);
    PushLightmapsToRenderers();
}

// Joins two scale-offsets into one, the dynamic UV transform first and the stored real-time one
// second. With st = (0.5, 0.5, 0.25, 0) and uv = (2, 2, 0.5, 0.5) the result is (1, 1, 0.5, 0.25):
// the inner offset is scaled by st before st's own offset is added.
Vector4f Terrain::GetRealtimeScaleOffset() const
{
    const Vector4f& st = m_LightmapTilingOffsetDynamic;
    const Vector4f& uv = m_DynamicUVST;
    return Vector4f(st.x * uv.x, st.y * uv.y, st.x * uv.z + st.z, st.y * uv.w + st.w);
}

void Terrain::SetLightmapScaleOffset(const Vector4f& scaleOffset, int32_t which)
{
    Vector4f& stored = which == 0 ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    if (!Vector4sDiffer(stored, scaleOffset))
        return;
    stored = scaleOffset;
    PushLightmapsToRenderers();
}

// For the real-time half this is not the value that was set, unless the dynamic UV transform is
// the identity (1, 1, 0, 0); GetStoredLightmapScaleOffset gives the untouched one.
Vector4f Terrain::GetLightmapScaleOffset(int32_t which) const
{
    return which == 0 ? m_LightmapTilingOffset : GetRealtimeScaleOffset();
}

// Pushes without comparing. Only the first transform enters the real-time scale-offset; the chunk
// one is just stored.
void Terrain::SetDynamicUVST(const Vector4f& dynamicUVST, const Vector4f& chunkDynamicUVST)
{
    m_DynamicUVST = dynamicUVST;
    m_ChunkDynamicUVST = chunkDynamicUVST;
    PushLightmapsToRenderers();
}

// Reaches existing sets only. GetCameraRenderers makes the same four calls for a new set, so a
// change here belongs there too.
void Terrain::PushLightmapsToRenderers()
{
    const Vector4f realtime = GetRealtimeScaleOffset();
    for (TerrainCameraRenderers& set : m_RendererSets)
    {
        set.patches->SetLightmap(0, m_LightmapIndex, m_LightmapTilingOffset);
        set.patches->SetLightmap(1, m_LightmapIndexDynamic, realtime);
        set.details->SetLightmap(0, m_LightmapIndex, m_LightmapTilingOffset);
        set.details->SetLightmap(1, m_LightmapIndexDynamic, realtime);
    }
}

// ---------------------------------------------------------------------------------------------
// Renderer sets

TerrainCameraRenderers* Terrain::GetCameraRenderers(const CullingCameraKey& camera, bool create)
{
    const GameObject* gameObject = GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // The mask holds one bit per layer: layer 8 needs bit 0x100. This test comes before the
    // search, so a camera that stops seeing the layer no longer refreshes its set, which can then
    // age out.
    if ((camera.m_CullingMask & (1u << (layer & 31))) == 0)
        return nullptr;
    const int32_t frame = CurrentFrame();
    for (TerrainCameraRenderers& set : m_RendererSets)
    {
        if (set.cameraInstanceID == camera.m_CameraInstanceID)
        {
            // Stamped even when `create` is false: asking for a set is enough to keep it from
            // being collected as unused.
            set.lastUsedFrame = frame;
            return &set;
        }
    }
    // Only a missing set needs an asset and permission to create; one found above is returned
    // regardless of both.
    if (!create || GetTerrainData() == nullptr)
        return nullptr;
    const Vector3f position = GetPosition();
    TerrainCameraRenderers set;
    set.cameraInstanceID = camera.m_CameraInstanceID;
    set.patches = NewTerrainOwned<TerrainRenderer>(m_TerrainData, position);
    set.trees = NewTerrainOwned<TreeRenderer>(GetTerrainData()->GetTreeDatabase(), position);
    set.details = NewTerrainOwned<DetailRenderer>(m_TerrainData, position);
    // Setters reach only sets already in the array, so a new set must be given the current bias,
    // property block and lightmaps here.
    set.trees->SetLODBiasMultiplier(m_TreeLODBiasMultiplier);
    set.lastUsedFrame = frame;
    set.patches->SetPropertySheet(m_SplatPropertySheet);
    const Vector4f realtime = GetRealtimeScaleOffset();
    set.patches->SetLightmap(0, m_LightmapIndex, m_LightmapTilingOffset);
    set.patches->SetLightmap(1, m_LightmapIndexDynamic, realtime);
    set.details->SetLightmap(0, m_LightmapIndex, m_LightmapTilingOffset);
    set.details->SetLightmap(1, m_LightmapIndexDynamic, realtime);
    m_RendererSets.reserve(m_RendererSets.size() + 1);
    // The array takes a plain copy of the struct; the three renderer pointers are from now on
    // owned by that entry and freed by DestroyRendererSet.
    m_RendererSets.push_back(set);
    return &m_RendererSets.back();
}

void Terrain::DestroyRendererSet(TerrainCameraRenderers& set)
{
    DeleteTerrainOwned(set.trees);
    DeleteTerrainOwned(set.patches);
    DeleteTerrainOwned(set.details);
}

void Terrain::Flush()
{
    // The struct has no destructor of its own, so the renderers must be freed before the array is
    // cleared.
    for (TerrainCameraRenderers& set : m_RendererSets)
        DestroyRendererSet(set);
    m_RendererSets.clear();
    m_RendererSets.shrink_to_fit();
    // Nothing is left to apply the changes to: sets built later start from the asset's current
    // state.
    m_PendingChanges = 0;
}

// Compacts the array in place: kept sets move down to the front in their old order, and `kept`
// never passes `i`, so no unread entry is overwritten.
void Terrain::GarbageCollectRenderers()
{
    const int32_t frame = CurrentFrame();
    size_t kept = 0;
    for (size_t i = 0; i < m_RendererSets.size(); ++i)
    {
        TerrainCameraRenderers& set = m_RendererSets[i];
        // Last used at frame 100, a set is kept at frame 200 (100 unused) and freed at 201. If the
        // counter restarts at 3 after a stamp of 500, the difference wraps to 4294966799 and the
        // set is freed.
        const uint32_t unused = uint32_t(frame) - uint32_t(set.lastUsedFrame);
        const bool recent = !m_FreeUnusedRenderingResources || unused <= kUnusedRendererFrames;
        // The camera lookup applies even when freeing unused sets is turned off, so a destroyed
        // camera's set goes either way.
        if (recent && FindObjectByInstanceID(set.cameraInstanceID, false) != nullptr)
            m_RendererSets[kept++] = set;
        else
            DestroyRendererSet(set);
    }
    // Cuts off the tail, whose entries were either destroyed or copied to an earlier slot; no
    // renderer is freed here.
    m_RendererSets.resize_uninitialized(kept);
}

void Terrain::ApplyPendingChanges()
{
    if (GetTerrainData() == nullptr)
        Flush();
    // Read after the possible flush, which zeroes the mask, so a terrain without an asset falls
    // through with nothing to do.
    const int32_t flags = m_PendingChanges;
    if ((flags & kTerrainHeightsChangedLodDeferred) != 0)
        for (TerrainCameraRenderers& set : m_RendererSets)
            set.patches->ReloadPrecomputedError();
    // A height change refreshes the tree renderers as well, and below it also drops the detail
    // patches and reloads the terrain patches.
    if ((flags & (kTerrainHeightsChanged | kTerrainTreeInstancesChanged)) != 0)
        for (TerrainCameraRenderers& set : m_RendererSets)
            set.trees->OnTreesChanged();
    if ((flags & kTerrainHeightsChanged) != 0)
    {
        for (TerrainCameraRenderers& set : m_RendererSets)
            set.details->DropAllPatches();
        for (TerrainCameraRenderers& set : m_RendererSets)
            set.patches->ReloadAll();
    }
    m_PendingChanges = 0;
}

// The first call reports a move because no position has been cached yet. The new position is
// stored whether or not it differs, so a move is reported once.
bool Terrain::UpdateCachedPosition(const Vector3f& position)
{
    const bool moved = !m_HasCachedPosition || FloatsDiffer(position.x, m_CachedPosition.x) ||
        FloatsDiffer(position.y, m_CachedPosition.y) || FloatsDiffer(position.z, m_CachedPosition.z);
    m_CachedPosition = position;
    m_HasCachedPosition = true;
    return moved;
}

void Terrain::OnTerrainChanged(int32_t flags)
{
    // Dirty detail patches are dropped at once instead of waiting for ApplyPendingChanges.
    if ((flags & kTerrainDetailLayersChanged) != 0)
        for (TerrainCameraRenderers& set : m_RendererSets)
            set.details->DropDirtyPatches();
    if ((flags & kTerrainEverythingChanged) != 0)
    {
        // Destroys the sets immediately and clears earlier pending flags too, so these flags need
        // not be recorded.
        Flush();
        return;
    }
    // Flags are merged, so several reports of the same change before the next ApplyPendingChanges
    // cost a single reload.
    m_PendingChanges |= flags;
}

// Passes on the index of a single tree at once, bypassing the pending mask, so the renderers need
// not refresh all their trees.
void Terrain::OnTreeInstanceChanged(int32_t index)
{
    for (TerrainCameraRenderers& set : m_RendererSets)
        set.trees->UpdateTreeInstance(index);
}
