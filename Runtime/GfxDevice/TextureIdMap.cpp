/*
 * Keeps a process-wide table from 32-bit texture ids to object pointers, guarded by one read-write
 * spin lock. CreateTextureIdMap must run before Insert can store anything; without a table, Find
 * gives null, Insert gives false and Erase does nothing. Tables are built and freed outside the
 * lock, which then covers just the pointer exchange. The map does not own the objects it points
 * to.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include <sparsehash/dense_hash_map>

#include <cstddef>
#include <new>
#include <utility>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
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

// The hash map reserves one key to mark empty buckets and one to mark erased ones, so usable ids
// run from 0 to 0xFFFFFFFD.
constexpr uint32_t kTextureIdEmptyKey = 0xFFFFFFFFu;
constexpr uint32_t kTextureIdDeletedKey = 0xFFFFFFFEu;

// Lookups share the lock; creation, destruction, insertion and erasure hold it alone.
ReadWriteSpinLock s_TextureIdMapLock;
// Read under the lock, written under its writer side only.
TextureIdTable* s_TextureIdTable = nullptr;
} // namespace

void CreateTextureIdMap()
{
    // Built outside the lock: the constructor allocates the first buckets.
    void* memory = AllocateMemory(sizeof(TextureIdTable), alignof(TextureIdTable), kMemRenderer, kAllocateOptionNone,
        __FILE__, __LINE__);
    TextureIdTable* table = new (memory) TextureIdTable();
    // The empty key must be set before the first insertion, and the deleted key before the first
    // erase.
    table->set_empty_key(kTextureIdEmptyKey);
    table->set_deleted_key(kTextureIdDeletedKey);
    {
        ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
        // A table already in place wins: the new one stays in `table` and is freed below, so a
        // second call keeps the existing entries.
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
        ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
        std::swap(table, s_TextureIdTable);
    }
    // Lookups use the table only under the lock, so after the swap no thread can still be reading
    // this one.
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
    ReadWriteSpinLock::ReadScope lock(s_TextureIdMapLock);
    if (s_TextureIdTable == nullptr)
        return nullptr;
    const auto found = s_TextureIdTable->find(id);
    return found != s_TextureIdTable->end() ? found->second : nullptr;
}

// An id already present gets the new object in place of the old one.
bool Insert(uint32_t id, void* object)
{
    if (id == kTextureIdEmptyKey || id == kTextureIdDeletedKey)
        return false;
    ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
    if (s_TextureIdTable == nullptr)
        return false;
    (*s_TextureIdTable)[id] = object;
    return true;
}

void Erase(uint32_t id)
{
    if (id == kTextureIdEmptyKey || id == kTextureIdDeletedKey)
        return;
    ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
    if (s_TextureIdTable != nullptr)
        s_TextureIdTable->erase(id);
}
} // namespace TextureIdMap
