#pragma once
// The details (grass, billboards and detail meshes) of one terrain for one camera: the patches
// within the detail distance of the camera (the patch under it ± ceil(P·d / size) + 1, clamped to
// the grid), built on first request through the detail database and kept per render mode, culled
// by distance and frustum, and drawn as intermediate mesh renderers of that camera with one of
// the three detail materials and a property block of the frame's wave and camera values. In the
// collecting mode patches not asked for in a frame are freed at once; otherwise every non-empty
// patch keeps its meshes. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class DetailDatabase;
class Material;
class Mesh;
struct ScriptableCullingParameters;

/// Allocates the caches' map nodes from the shared pool "mempoolalloc" (64-byte blocks); larger
/// requests go to the heap under "PoolAlloc".
template<class T>
struct DetailCacheAllocator
{
    using value_type = T;
    DetailCacheAllocator() = default;
    template<class U>
    DetailCacheAllocator(const DetailCacheAllocator<U>&)
    {
    }
    T* allocate(size_t count);
    void deallocate(T* block, size_t count);
    template<class U>
    bool operator==(const DetailCacheAllocator<U>&) const
    {
        return true;
    }
};
void* AllocateDetailCacheNode(size_t bytes);
void FreeDetailCacheNode(void* block, size_t bytes);

template<class T>
T* DetailCacheAllocator<T>::allocate(size_t count)
{
    return static_cast<T*>(AllocateDetailCacheNode(sizeof(T) * count));
}

template<class T>
void DetailCacheAllocator<T>::deallocate(T* block, size_t count)
{
    FreeDetailCacheNode(block, sizeof(T) * count);
}

class DetailRenderer
{
public:
    static constexpr int32_t kModeCount = 3;

    /// One patch's mesh of one render mode.
    struct Entry
    {
        Mesh* mesh = nullptr;
        bool visible = false;
        bool empty = false;
        bool built = false;
        int32_t lastUsedFrame = 0;
        int32_t x = 0, y = 0;
    };
    using Cache = std::map<uint32_t, Entry, std::less<uint32_t>, DetailCacheAllocator<std::pair<const uint32_t, Entry>>>;

    /// The three materials from their shaders ("Diffuse" for a missing one, with the terrain
    /// engine's shader error once).
    DetailRenderer(int32_t terrainDataID, const Vector3f& position);
    /// ReleaseGraphics, then the caches go.
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    /// One frame's details for the camera.
    void Render(const ScriptableCullingParameters& camera, int32_t layer, bool collectPatches, float detailDistance,
        float density);
    /// Removes the entries of patches the database marks dirty.
    void DropDirtyPatches();
    void DropAllPatches();
    /// Destroys the materials and every cached mesh; the entries stay, not built.
    void ReleaseGraphics();
    /// Lightmap index (0xFFFF none) and scale-offset of the baked (0) or realtime (1) lightmap.
    void SetLightmap(int32_t which, uint16_t index, const Vector4f& scaleOffset);

    /// The patch range of a terrain-local camera at `local`: columns and rows, inclusive.
    struct PatchRange
    {
        int32_t x0, x1, z0, z1;
    };
    static PatchRange ComputePatchRange(const Vector3f& local, const Vector3f& size, int32_t patchCount, float distance);

    Material* GetMaterial(int32_t mode) const { return m_Materials[mode]; }
    const Cache& GetCache(int32_t mode) const { return m_Caches[mode]; }
    float GetWaveTime() const { return m_WaveTime; }

private:
    Entry& GetPatchEntry(DetailDatabase& database, int32_t x, int32_t y, int32_t mode, float density);
    void CullEntry(Entry& entry, const Vector3f& local, float distanceSquared, const void* planes);
    void EraseEntry(Cache& cache, Cache::iterator it);

    Material* m_Materials[kModeCount] = {nullptr, nullptr, nullptr};
    int32_t m_TerrainData;
    Vector3f m_TerrainSize{0.0f, 0.0f, 0.0f};
    uint16_t m_LightmapIndex[2] = {0xFFFF, 0xFFFF};
    Vector4f m_LightmapST[2] = {Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    Cache m_Caches[kModeCount];
    Vector3f m_Position;
    int32_t m_FrameCounter = 0;
    float m_WaveTime = 0.0f;
};
