/*
 * Each Render call first requests patches, which builds missing meshes and decides which entries
 * are visible, and then walks the caches to create a renderer for each visible entry. Every render
 * mode has its own cache, keyed by the patch's place in the grid. The frame counter ties the two
 * steps to the clean-up: a request stamps the entry, and the collecting mode frees entries with an
 * older stamp. Entries hold their meshes as raw pointers, so a mesh has to be destroyed before its
 * entry is erased.
 */
#include "Runtime/Terrain/Details/DetailRenderer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Frustum.h"
#include "Runtime/Math/Geometry/Intersection.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Core/MeshIntermediateRenderer.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Shaders/ScriptMapper.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Terrain/Details/DetailDatabase.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
constexpr uint32_t kDetailMaterialHideFlags = 61;
constexpr float kDetailCutoff = 0.375f;
constexpr int32_t kDetailBillboardMode = 0;
constexpr int32_t kDetailVertexLitMode = 1;
// Indexed by render mode, so the order must agree with the mode constants above and with the order
// of m_Materials and m_Caches.
constexpr const char* kDetailShaderNames[DetailRenderer::kModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass"};
constexpr uint32_t kDetailCacheNodeSize = 64;
constexpr uint32_t kDetailCacheChunkSize = 32768;

struct DetailPropertyNames
{
    int32_t cutoff = -1, mainTex = -1, maxDistanceSqr = -1, cameraPosition = -1, waveAndDistance = -1,
            wavingTint = -1, cameraRight = -1, cameraUp = -1;
    DetailPropertyNames()
    {
        InternPropertyName(cutoff, "_Cutoff");
        InternPropertyName(mainTex, "_MainTex");
        InternPropertyName(maxDistanceSqr, "_maxDistanceSqr");
        InternPropertyName(cameraPosition, "_CameraPosition");
        InternPropertyName(waveAndDistance, "_WaveAndDistance");
        InternPropertyName(wavingTint, "_WavingTint");
        InternPropertyName(cameraRight, "_CameraRight");
        InternPropertyName(cameraUp, "_CameraUp");
    }
};
DetailPropertyNames s_DetailPropertyNames;

// The caches' node pool, made on first use and kept for the program (in the engine's pool list).
FixedSizePool* GetDetailCachePool()
{
    // call_once lets several threads ask first at the same time, with one of them making the pool.
    // If its memory cannot be had, the pool stays null for good and the nodes come from the heap
    // instead.
    static FixedSizePool* pool = nullptr;
    static std::once_flag made;
    std::call_once(made, [] {
        void* memory = AllocateMemory(sizeof(FixedSizePool), alignof(FixedSizePool), kMemPoolAlloc);
        if (memory == nullptr)
            return;
        pool = new (memory) FixedSizePool(kMemPoolAlloc, "mempoolalloc", kDetailCacheNodeSize, kDetailCacheChunkSize, 16);
        RegisterFixedSizePool(pool);
    });
    return pool;
}

Shader* FindDetailShader(const char* name)
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(core::string(name, kMemTempAlloc)) : nullptr;
}

// Patches are numbered row by row: with 16 patches a side, patch (3, 2) gets 3 + 2 * 16 = 35. The
// key is unique only while x stays below patchCount.
uint32_t DetailPatchKey(int32_t x, int32_t y, int32_t patchCount)
{
    return uint32_t(x) + uint32_t(y) * uint32_t(patchCount);
}

int32_t DetailLightmapIndex(uint16_t index)
{
    return index == 0xFFFF ? -1 : int32_t(index);
}
} // namespace

// Standard containers expect an allocator to throw rather than return null, hence the bad_alloc.
void* AllocateDetailCacheNode(size_t bytes)
{
    FixedSizePool* pool = bytes <= kDetailCacheNodeSize ? GetDetailCachePool() : nullptr;
    void* block = pool != nullptr ? pool->Allocate() : AllocateMemory(bytes, 16, kMemPoolAlloc);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void FreeDetailCacheNode(void* block, size_t bytes)
{
    // This must be the same choice as in AllocateDetailCacheNode. The size is the same for both
    // calls and the pool pointer never changes once made, so a block goes back to where it came
    // from.
    FixedSizePool* pool = bytes <= kDetailCacheNodeSize ? GetDetailCachePool() : nullptr;
    if (pool != nullptr)
        pool->Deallocate(block);
    else
        FreeMemory(block, kMemPoolAlloc);
}

DetailRenderer::DetailRenderer(int32_t terrainDataID, const Vector3f& position)
    : m_TerrainData(terrainDataID), m_Position(position)
{
    // Collected over the loop so that several missing shaders give one log entry, not one each.
    bool substituted = false;
    for (int32_t mode = 0; mode < kModeCount; ++mode)
    {
        Shader* shader = FindDetailShader(kDetailShaderNames[mode]);
        if (shader == nullptr)
        {
            shader = FindDetailShader("Diffuse");
            substituted = true;
        }
        m_Materials[mode] = Material::CreateMaterial(shader, kDetailMaterialHideFlags);
        if (m_Materials[mode] != nullptr)
            m_Materials[mode]->SetFloat(s_DetailPropertyNames.cutoff, kDetailCutoff);
    }
    if (substituted)
        ReportLogEntry("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in "
                       "Graphics settings.",
            0, __FILE__, __LINE__, kLogModeError, 0);
}

DetailRenderer::~DetailRenderer()
{
    // Entries do not free their meshes when they are destroyed, so this has to come before the
    // caches are cleared.
    ReleaseGraphics();
    for (Cache& cache : m_Caches)
        cache.clear();
}

void DetailRenderer::SetLightmap(int32_t which, uint16_t index, const Vector4f& scaleOffset)
{
    // The mask keeps the slot within the two-element arrays: 0 and 1 stay as they are, and 2 would
    // land in slot 0.
    m_LightmapIndex[which & 1] = index;
    m_LightmapST[which & 1] = scaleOffset;
}

// On a terrain 500 wide with 16 patches, a camera at x 250 and a distance of 80 gives center 8 and
// reach ceil(2.56) + 1 = 4, so columns 4 to 12. The sums are done in 64 bits because a far camera
// could overflow 32. A camera way outside still gets the nearest edge patches, not an empty range;
// CullEntry then rejects them by distance.
DetailRenderer::PatchRange DetailRenderer::ComputePatchRange(const Vector3f& local, const Vector3f& size,
    int32_t patchCount, float distance)
{
    const float p = float(patchCount);
    const int32_t cx = int32_t(std::floor(local.x * p / size.x + 0.5f));
    const int32_t cz = int32_t(std::floor(local.z * p / size.z + 0.5f));
    const int32_t fx = int32_t(std::ceil(p * distance / size.x)) + 1;
    const int32_t fz = int32_t(std::ceil(p * distance / size.z)) + 1;
    auto clamp = [&](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, patchCount - 1)); };
    return {clamp(int64_t(cx) - fx), clamp(int64_t(cx) + fx), clamp(int64_t(cz) - fz), clamp(int64_t(cz) + fz)};
}

void DetailRenderer::EraseEntry(Cache& cache, Cache::iterator it)
{
    // The mesh goes first, since the iterator is invalid after the erase.
    if (it->second.mesh != nullptr)
        DestroyObjectInstance(it->second.mesh);
    cache.erase(it);
}

DetailRenderer::Entry& DetailRenderer::GetPatchEntry(DetailDatabase& database, int32_t x, int32_t y, int32_t mode,
    float density)
{
    // The map's operator[] adds a default entry when the key is new, and its built flag is still
    // false, so new entries and those emptied by ReleaseGraphics take the same path below.
    Entry& entry = m_Caches[mode][DetailPatchKey(x, y, database.GetPatchCount())];
    if (!entry.built)
    {
        entry.x = x;
        entry.y = y;
        // The density counts only here, so a cached mesh keeps the density it was built with until
        // its entry is dropped or released.
        entry.mesh = database.BuildPatchMesh(x, y, m_TerrainSize, mode, density);
        // A patch may have details but none for this mode. Remembering that keeps the null mesh
        // from being built again every frame.
        entry.empty = entry.mesh == nullptr;
        entry.built = true;
    }
    entry.lastUsedFrame = m_FrameCounter;
    return entry;
}

void DetailRenderer::CullEntry(Entry& entry, const Vector3f& local, float distanceSquared, const void* planes)
{
    if (entry.empty || entry.mesh == nullptr)
    {
        entry.visible = false;
        return;
    }
    AABB bounds = entry.mesh->GetBounds();
    // The mesh bounds and the camera position are both relative to the terrain here. They are
    // moved to world space only afterwards, because the frustum planes are in world space.
    if (bounds.SqrDistance(local) > distanceSquared)
    {
        entry.visible = false;
        return;
    }
    bounds.m_Center += m_Position;
    entry.visible = IntersectAABBFrustum(bounds, static_cast<const Plane*>(planes));
}

void DetailRenderer::Render(const ScriptableCullingParameters& camera, int32_t layer, bool collectPatches,
    float detailDistance, float density)
{
    density = std::clamp(density, 0.0f, 1.0f);
    TerrainData* data = TerrainData::FindByInstanceID(m_TerrainData);
    if (data == nullptr)
        return;
    DetailDatabase& database = data->GetDetailDatabase();
    // The wave clock stands still outside play mode. A strength of 0.5 and a frame of 0.02 seconds
    // move it on by 0.5 * 0.02 * 0.05 = 0.0005.
    if (IsWorldPlaying())
        if (const TimeManager* time = GetTimeManagerForReading())
            m_WaveTime += database.GetWavingGrassStrength() * time->GetDeltaTime() * 0.05f;
    ++m_FrameCounter;
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int32_t patchCount = database.GetPatchCount();
    if (patchCount <= 0)
        return;
    // This has to come before GetAtlas and before any patch is built: an atlas packed while
    // loading is reported as null until the refresh registers it, and the refresh also sets the
    // prototype uvs.
    database.RefreshPrototypesIfDirty();
    for (Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(s_DetailPropertyNames.mainTex))
            material->SetTexture(s_DetailPropertyNames.mainTex, database.GetAtlas());

    const Vector3f local = camera.m_Culling.m_Position - m_Position;
    const PatchRange range = ComputePatchRange(local, m_TerrainSize, patchCount, detailDistance);
    Plane planes[6];
    ExtractProjectionPlanes(camera.m_Culling.m_CullingMatrix, planes);
    const Shader* billboardShader = m_Materials[kDetailBillboardMode] != nullptr ? m_Materials[kDetailBillboardMode]->GetShader() : nullptr;
    // Without a supported billboard shader the requests below start at mode 1, so no billboard
    // meshes are built.
    const bool billboards = billboardShader != nullptr && billboardShader->IsSupported();
    const float distanceSquared = detailDistance * detailDistance;

    auto requestPatch = [&](int32_t x, int32_t y, bool inRange) {
        // Tested before any lookup, so empty patches never get an entry in the caches.
        if (database.IsPatchEmpty(x, y))
            return;
        for (int32_t mode = billboards ? 0 : 1; mode < kModeCount; ++mode)
        {
            Entry& entry = GetPatchEntry(database, x, y, mode, density);
            if (inRange)
                CullEntry(entry, local, distanceSquared, planes);
            else
                entry.visible = false;
        }
    };
    if (collectPatches)
    {
        // Only patches in range are requested here; the rest keep their old frame stamp, which is
        // how the clean-up at the end recognizes them.
        for (int32_t y = range.z0; y <= range.z1; ++y)
            for (int32_t x = range.x0; x <= range.x1; ++x)
                requestPatch(x, y, true);
    }
    else
    {
        // Every patch is visited, so those out of range are built and stamped as well, but marked
        // not visible.
        for (int32_t y = 0; y < patchCount; ++y)
            for (int32_t x = 0; x < patchCount; ++x)
                requestPatch(x, y, x >= range.x0 && x <= range.x1 && y >= range.z0 && y <= range.z1);
    }

    ShaderParameterSheet block(kMemTempAlloc);
    // A plain translation is enough, as the patch meshes are in terrain space and the terrain is
    // only moved, never turned or scaled.
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.m_Data[12] = m_Position.x;
    matrix.m_Data[13] = m_Position.y;
    matrix.m_Data[14] = m_Position.z;
    const DetailPropertyNames& n = s_DetailPropertyNames;
    const ColorRGBAf& tint = database.GetWavingGrassTint();
    const int32_t cameraID = camera.m_CameraKey.m_CameraInstanceID;
    for (int32_t mode = 0; mode < kModeCount; ++mode)
    {
        block.SetFloat(n.maxDistanceSqr, distanceSquared);
        // The fourth component carries the inverse of the squared distance: for a distance of 80
        // that is 1 / 6400.
        block.SetVector(n.cameraPosition, Vector4f(local.x, local.y, local.z, 1.0f / distanceSquared));
        // This vector is the reason the block is filled again for each mode: the vertex-lit mode
        // gets a wave amount of 0, the other two get 6 times the database's value.
        block.SetVector(n.waveAndDistance, Vector4f(m_WaveTime, 0.4f * database.GetWavingGrassSpeed(),
                                              mode == kDetailVertexLitMode ? 0.0f : 6.0f * database.GetWavingGrassAmount(),
                                              distanceSquared));
        block.SetVector(n.wavingTint, Vector4f(tint.r, tint.g, tint.b, tint.a), kShaderPropertyFlagColor);
        block.SetVector(n.cameraRight, Vector4f(camera.m_Right.x, camera.m_Right.y, camera.m_Right.z, 0.0f));
        block.SetVector(n.cameraUp, Vector4f(camera.m_Up.x, camera.m_Up.y, camera.m_Up.z, 0.0f));
        block.ComputeHash();
        const int32_t material = m_Materials[mode] != nullptr ? m_Materials[mode]->GetInstanceID() : 0;
        for (auto& [key, entry] : m_Caches[mode])
        {
            (void)key;
            if (!entry.visible)
                continue;
            MeshIntermediateRenderer* renderer = CreateMeshIntermediateRenderer(matrix, entry.mesh, material, layer, 0,
                true, 0, camera.m_Culling.m_SceneMask, &cameraID);
            if (renderer == nullptr)
                continue;
            renderer->SetPropertyBlock(block);
            for (int32_t which = 0; which < 2; ++which)
            {
                renderer->SetLightmapIndex(DetailLightmapIndex(m_LightmapIndex[which]), which);
                renderer->SetLightmapST(which, m_LightmapST[which]);
            }
        }
    }
    if (collectPatches)
        for (Cache& cache : m_Caches)
            for (auto it = cache.begin(); it != cache.end();)
            {
                // The next iterator is taken before the erase, which in a std::map invalidates
                // only the erased element's iterator.
                auto next = std::next(it);
                // Entries requested in this call carry the current counter, so anything lower was
                // not asked for.
                if (it->second.lastUsedFrame < m_FrameCounter)
                    EraseEntry(cache, it);
                it = next;
            }
}

// Entries are only dropped here, and a later Render builds them again when it requests the patch.
// The dirty marks are read but not cleared. Without terrain data the caches stay as they are.
void DetailRenderer::DropDirtyPatches()
{
    TerrainData* data = TerrainData::FindByInstanceID(m_TerrainData);
    if (data == nullptr)
        return;
    const DetailDatabase& database = data->GetDetailDatabase();
    for (Cache& cache : m_Caches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            auto next = std::next(it);
            if (database.IsPatchDirty(it->second.x, it->second.y))
                EraseEntry(cache, it);
            it = next;
        }
}

void DetailRenderer::DropAllPatches()
{
    for (Cache& cache : m_Caches)
        while (!cache.empty())
            EraseEntry(cache, cache.begin());
}

void DetailRenderer::ReleaseGraphics()
{
    for (Material*& material : m_Materials)
    {
        if (material != nullptr)
            DestroyObjectInstance(material);
        // Nulled so that a second call, such as the one from the destructor, does not destroy the
        // material twice.
        material = nullptr;
    }
    for (Cache& cache : m_Caches)
        for (auto& [key, entry] : cache)
        {
            (void)key;
            if (entry.mesh != nullptr)
                DestroyObjectInstance(entry.mesh);
            entry.mesh = nullptr;
            // Makes GetPatchEntry build the mesh again the next time the patch is requested, in
            // the entry that is already there.
            entry.built = false;
        }
}
