#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

#include <cstddef>
#include <new>
#include <utility>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/Object/OpenAddressingMap.h"
#include "Runtime/Objects/Object/OpenAddressingMap.inl"

namespace
{
constexpr uint32_t kTextureIdEmptyKey = 0xFFFFFFFFu;
constexpr uint32_t kTextureIdDeletedKey = 0xFFFFFFFEu;

struct TextureIdKeyTraits
{
    using Key = uint32_t;
    static constexpr Key EmptyKey() { return kTextureIdEmptyKey; }
    static constexpr Key DeletedKey() { return kTextureIdDeletedKey; }
    static uint32_t Hash(Key key) { return JenkinsHash32(key); }
    static bool Equal(Key stored, Key wanted) { return stored == wanted; }
};

// The engine's own open-addressing map: a lookup is the home bucket and its probe, inlined here,
// where the general-purpose table it replaced spent as long again on its own bookkeeping. Every
// access is under the lock below, so replaced bucket arrays are freed at once.
using TextureIdTable = OpenAddressingMap<TextureIdKeyTraits, void>;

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
    TextureIdTable* table = new (memory) TextureIdTable(kMemSTL, kMinimumMapBucketCount, false);
    {
        ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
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
    return s_TextureIdTable->FindValue(id);
}

bool Insert(uint32_t id, void* object)
{
    if (id == kTextureIdEmptyKey || id == kTextureIdDeletedKey)
        return false;
    ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
    if (s_TextureIdTable == nullptr)
        return false;
    s_TextureIdTable->InsertOrAssign(id, object);
    return true;
}

void Erase(uint32_t id)
{
    if (id == kTextureIdEmptyKey || id == kTextureIdDeletedKey)
        return;
    ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
    if (s_TextureIdTable != nullptr)
        s_TextureIdTable->EraseKey(id);
}
} // namespace TextureIdMap
