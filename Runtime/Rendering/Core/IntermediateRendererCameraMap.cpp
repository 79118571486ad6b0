/*
 * Maps each camera's instance ID to its own heap-allocated renderer list and owns the single map
 * object shared by the process. The map is made by the runtime's initialise callback, or earlier
 * by the first GetIntermediateRendererCameraMap call, and goes in
 * DestroyIntermediateRendererCameraMap. Code that queues renderers takes a list from GetOrCreate,
 * while code that only empties lists goes through FindIntermediateRendererCameraMap and accepts
 * null. The static pointers are read and written without a lock, so all of this must stay on one
 * thread.
 */
#include "Runtime/Rendering/Core/IntermediateRendererCameraMap.h"

#include <sparsehash/dense_hash_map>

#include <new>
#include <utility>

#include "Runtime/GfxDevice/RenderNodes/DeviceIntermediateRenderer.h"
#include "Runtime/GfxDevice/ShaderState/DenseHashMapAllocator.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/IndexFreeList.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Core/IntermediateRenderers.h"

// Outside the anonymous namespace: the map's table type derives from a table over it.
struct IntermediateRendererCameraIDHash
{
    // Spread the IDs before the table masks the low bits.
    size_t operator()(int32_t id) const { return static_cast<size_t>(static_cast<uint32_t>(id) * 0x9E3779B1u); }
};

namespace
{
// dense_hash_map sets aside one key value for unused buckets and one for erased buckets. Neither 0
// nor -1 can therefore be stored as a camera ID, and callers must not pass them to GetOrCreate.
constexpr int32_t kCameraMapEmptyKey = 0;
constexpr int32_t kCameraMapErasedKey = -1;
constexpr size_t kCameraMapInitialBuckets = 32;

// Each map takes an index from this list in its constructor and returns it in its destructor, so
// the list has to outlive the map.
IndexFreeList* s_CameraMapIndices = nullptr;
IntermediateRendererCameraMap* s_CameraMap = nullptr;

IndexFreeList& GetCameraMapIndices()
{
    if (s_CameraMapIndices == nullptr)
    {
        void* memory = AllocateMemory(sizeof(IndexFreeList), alignof(IndexFreeList), kMemRenderer);
        s_CameraMapIndices = new (memory) IndexFreeList(kMemRenderer);
    }
    return *s_CameraMapIndices;
}

void CreateIntermediateRendererCameraMap(void*)
{
    // The getter may already have made the map before the runtime callback runs; keeping that one
    // preserves the lists it holds.
    if (s_CameraMap != nullptr)
        return;
    void* memory = AllocateMemory(sizeof(IntermediateRendererCameraMap), alignof(IntermediateRendererCameraMap),
        kMemRenderer);
    s_CameraMap = new (memory) IntermediateRendererCameraMap();
}

void DestroyCameraList(IntermediateRenderers* list)
{
    // The list was built by placement new in AllocateMemory storage, so the destructor call and
    // the release are separate steps and the label must match the one used to allocate.
    list->~IntermediateRenderers();
    FreeMemory(list, kMemRenderer);
}

void DestroyIntermediateRendererCameraMapAtCleanup(void*)
{
    DestroyIntermediateRendererCameraMap();
}

// After the renderer pools (order -1), so that its clean-up, which destroys the renderers still
// listed, runs while the pools are there.
RegisterRuntimeInitializeAndCleanup s_CameraMapRegistration(&CreateIntermediateRendererCameraMap,
    &DestroyIntermediateRendererCameraMapAtCleanup, 0);
} // namespace

void DestroyIntermediateRendererCameraMap()
{
    if (s_CameraMap != nullptr)
    {
        // The map goes before the index list because its destructor still hands an index back to
        // that list.
        s_CameraMap->~IntermediateRendererCameraMap();
        FreeMemory(s_CameraMap, kMemRenderer);
        // With the pointer null again, a second call does nothing, Find reports no map and the
        // getter can build a new one.
        s_CameraMap = nullptr;
    }
    if (s_CameraMapIndices != nullptr)
    {
        s_CameraMapIndices->~IndexFreeList();
        FreeMemory(s_CameraMapIndices, kMemRenderer);
        s_CameraMapIndices = nullptr;
    }
}

struct IntermediateRendererCameraMap::Table
    : google::dense_hash_map<int32_t, IntermediateRenderers*, IntermediateRendererCameraIDHash, std::equal_to<int32_t>,
          DenseHashMapAllocator<std::pair<const int32_t, IntermediateRenderers*>, kMemSTL>>
{
    Table() : dense_hash_map(kCameraMapInitialBuckets)
    {
        // The empty key must be set before the first insert and the deleted key before the first
        // erase, so both are fixed in the constructor.
        set_empty_key(kCameraMapEmptyKey);
        set_deleted_key(kCameraMapErasedKey);
    }
};

IntermediateRendererCameraMap::IntermediateRendererCameraMap()
{
    void* memory = AllocateMemory(sizeof(Table), alignof(Table), kMemRenderer);
    m_Table = new (memory) Table();
    m_FreeListIndex = GetCameraMapIndices().Allocate();
}

IntermediateRendererCameraMap::~IntermediateRendererCameraMap()
{
    // The table holds plain pointers and would not free the lists itself, so they are destroyed
    // while its entries can still be walked.
    for (auto& entry : *m_Table)
        DestroyCameraList(entry.second);
    m_Table->~Table();
    FreeMemory(m_Table, kMemRenderer);
    if (s_CameraMapIndices != nullptr)
        s_CameraMapIndices->Free(m_FreeListIndex);
}

IntermediateRenderers& IntermediateRendererCameraMap::GetOrCreate(int32_t cameraInstanceID)
{
    auto found = m_Table->find(cameraInstanceID);
    if (found != m_Table->end())
        return *found->second;
    // The table stores a pointer to the list, not the list itself, so the returned reference stays
    // valid when a later insert rehashes the table. It ends with Erase or with the map.
    void* memory = AllocateMemory(sizeof(IntermediateRenderers), 16, kMemRenderer);
    IntermediateRenderers* list = new (memory) IntermediateRenderers();
    m_Table->insert(std::make_pair(cameraInstanceID, list));
    return *list;
}

IntermediateRenderers* IntermediateRendererCameraMap::Find(int32_t cameraInstanceID) const
{
    auto found = m_Table->find(cameraInstanceID);
    return found != m_Table->end() ? found->second : nullptr;
}

void IntermediateRendererCameraMap::Clear(int32_t cameraInstanceID, size_t count)
{
    if (IntermediateRenderers* list = Find(cameraInstanceID))
        list->Resize(count);
}

void IntermediateRendererCameraMap::ClearAll()
{
    // Only the lists change, not the table's keys or buckets, so the iteration stays valid.
    for (auto& entry : *m_Table)
        entry.second->Resize(0);
}

void IntermediateRendererCameraMap::Erase(int32_t cameraInstanceID)
{
    auto found = m_Table->find(cameraInstanceID);
    if (found == m_Table->end())
        return;
    // The pointer is copied out first because the entry can no longer be read once it is erased.
    IntermediateRenderers* list = found->second;
    m_Table->erase(found);
    DestroyCameraList(list);
}

size_t IntermediateRendererCameraMap::GetListCount() const
{
    // Cameras whose lists are currently empty count too; only Erase lowers the number.
    return m_Table->size();
}

IntermediateRendererCameraMap& GetIntermediateRendererCameraMap()
{
    // A tool or test that never initialised its runtime gets the map on first use.
    if (s_CameraMap == nullptr)
        CreateIntermediateRendererCameraMap(nullptr);
    return *s_CameraMap;
}

IntermediateRendererCameraMap* FindIntermediateRendererCameraMap()
{
    return s_CameraMap;
}

void ClearCameraIntermediateDraws(int32_t cameraInstanceID)
{
    if (IntermediateRendererCameraMap* lists = FindIntermediateRendererCameraMap())
        lists->Clear(cameraInstanceID, 0);
    ClearFrameIntermediateRenderersOfCamera(cameraInstanceID);
}
