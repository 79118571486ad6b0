#include "Runtime/GfxDevice/TextureIdMap.h"

#include <sparsehash/dense_hash_map>

#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <utility>

#include "Runtime/GfxDevice/DenseHashMapAllocator.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/OpenAddressingMap.h"

namespace
{
struct TextureIdHash
{
    size_t operator()(uint32_t id) const { return JenkinsHash32(id); }
};

using TextureIdTable = google::dense_hash_map<uint32_t, void*, TextureIdHash, std::equal_to<uint32_t>,
    DenseHashMapAllocator<std::pair<const uint32_t, void*>>>;

constexpr uint32_t kTextureIdEmptyKey = 0xFFFFFFFFu;
constexpr uint32_t kTextureIdDeletedKey = 0xFFFFFFFEu;
// The word's value while an access holds it; 0 when free.
constexpr uint64_t kTextureIdMapHeld = 0xFFFFFFF1u;

// Constant-initialised, so the word is 0 before main and before any static initialiser runs.
std::atomic<uint64_t> s_TextureIdMapLock{0};
// Read and written only under the lock.
TextureIdTable* s_TextureIdTable = nullptr;

// Lookups hold the word alone too: a count of sharing readers never drops to 0 while lookups
// overlap, and an insertion waiting for 0 would wait as long as they keep coming.
class TextureIdMapLock
{
public:
    TextureIdMapLock()
    {
        for (;;)
        {
            uint64_t expected = 0;
            if (s_TextureIdMapLock.compare_exchange_weak(expected, kTextureIdMapHeld, std::memory_order_acquire,
                    std::memory_order_relaxed))
                return;
            __builtin_ia32_pause();
        }
    }
    ~TextureIdMapLock() { s_TextureIdMapLock.store(0, std::memory_order_release); }
    TextureIdMapLock(const TextureIdMapLock&) = delete;
    TextureIdMapLock& operator=(const TextureIdMapLock&) = delete;
};
} // namespace

void CreateTextureIdMap()
{
    // Built outside the lock: the constructor allocates the first buckets.
    void* memory = AllocateMemory(sizeof(TextureIdTable), alignof(TextureIdTable), kMemRenderer, kAllocateOptionNone,
        __FILE__, __LINE__);
    TextureIdTable* table = new (memory) TextureIdTable();
    table->set_empty_key(kTextureIdEmptyKey);
    table->set_deleted_key(kTextureIdDeletedKey);
    {
        TextureIdMapLock lock;
        if (s_TextureIdTable == nullptr)
        {
            s_TextureIdTable = table;
            table = nullptr;
        }
    }
    if (table != nullptr)
    {
        table->~TextureIdTable();
        FreeMemory(table, kMemRenderer);
    }
}

void DestroyTextureIdMap()
{
    TextureIdTable* table = nullptr;
    {
        TextureIdMapLock lock;
        std::swap(table, s_TextureIdTable);
    }
    if (table != nullptr)
    {
        table->~TextureIdTable();
        FreeMemory(table, kMemRenderer);
    }
}

namespace TextureIdMap
{
void* Find(uint32_t id)
{
    // The reserved keys are never stored; asking the table for them would match its markers.
    if (id == kTextureIdEmptyKey || id == kTextureIdDeletedKey)
        return nullptr;
    TextureIdMapLock lock;
    if (s_TextureIdTable == nullptr)
        return nullptr;
    const auto found = s_TextureIdTable->find(id);
    return found != s_TextureIdTable->end() ? found->second : nullptr;
}

bool Insert(uint32_t id, void* object)
{
    if (id == kTextureIdEmptyKey || id == kTextureIdDeletedKey)
        return false;
    TextureIdMapLock lock;
    if (s_TextureIdTable == nullptr)
        return false;
    (*s_TextureIdTable)[id] = object;
    return true;
}

void Erase(uint32_t id)
{
    if (id == kTextureIdEmptyKey || id == kTextureIdDeletedKey)
        return;
    TextureIdMapLock lock;
    if (s_TextureIdTable != nullptr)
        s_TextureIdTable->erase(id);
}
} // namespace TextureIdMap
