#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

#include <cstddef>
#include <new>

#include <sched.h>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"
#include "Runtime/Memory/Allocation.h"

// Readers take no lock and write no shared word: every lookup of a frame (each draw's textures,
// on the main thread, the render jobs and the graphics worker) would otherwise pay two atomic
// read-modify-writes on one cache line all of them share.
//
// The table is open-addressed (linear probing, a power-of-two slot count). A slot's key, once
// set, never changes while the table is published: erasure clears only the value, so a reader
// that matched a key reads that key's value or null, never another id's object. The writer
// stores a new slot's value before its key (release); a reader loads the key (acquire) first.
// Erased slots stay taken until the next rebuild, which copies the live entries into a fresh
// table sized for them, publishes it with one pointer store and frees the old one only once no
// reader can still be inside it.
//
// That is known from per-thread reader records, each on its own cache line: a reader stores the
// table pointer it loaded in its record, fences, and loads the pointer again, starting over when
// it changed; it clears the record after its last load from the table. The writer publishes the
// new pointer, fences (AsymmetricFence: the reader pays a compiler barrier, the writer a kernel
// fence; where the kernel offers none, both pay a full fence), then waits until no record holds
// the old pointer. By the fences' pairing a reader
// either shows the old pointer to the writer or sees the new one on its second load. The record
// holds values that do not depend on the last lookup, so back-to-back lookups do not wait on each
// other's stores. A thread that finds every record taken reads under the lock instead.
namespace TextureIdMap::Detail
{
std::atomic<Table*> g_Table{nullptr};
thread_local constinit ReaderRecord* t_Reader = nullptr;
} // namespace TextureIdMap::Detail

namespace
{
using namespace TextureIdMap::Detail;

constexpr uint32_t kTextureIdMinimumSlots = 32;
constexpr uint32_t kTextureIdReaderRecords = 128;

ReaderRecord s_TextureIdReaders[kTextureIdReaderRecords];

// Serialises the writers (creation, destruction, insertion, erasure) and the readers that got no
// record, which read under its shared side.
ReadWriteSpinLock s_TextureIdMapLock;

thread_local bool t_TextureIdReaderSought = false;
// The calling thread's record where the kernel's fence is missing: its lookups fence fully.
thread_local ReaderRecord* t_FencedReader = nullptr;

// Gives the record back when its thread ends; a later thread takes it over.
struct TextureIdReaderRelease
{
    // Called when a record is claimed: the first use constructs the object, which registers its
    // destructor for the thread's end.
    void Arm() {}
    ~TextureIdReaderRelease()
    {
        ReaderRecord* record = t_Reader != nullptr ? t_Reader : t_FencedReader;
        t_Reader = nullptr;
        t_FencedReader = nullptr;
        if (record != nullptr)
            record->owned.store(false, std::memory_order_release);
    }
};
thread_local TextureIdReaderRelease t_TextureIdReaderRelease;

ReaderRecord* ClaimTextureIdReader()
{
    t_TextureIdReaderSought = true;
    for (ReaderRecord& record : s_TextureIdReaders)
    {
        bool expected = false;
        if (!record.owned.load(std::memory_order_relaxed) &&
            record.owned.compare_exchange_strong(expected, true, std::memory_order_acquire))
        {
            t_TextureIdReaderRelease.Arm();
            (AsymmetricFence::IsAsymmetric() ? t_Reader : t_FencedReader) = &record;
            return &record;
        }
    }
    return nullptr;
}

Table* AllocateTextureIdTable(uint32_t slotCount)
{
    const size_t bytes = offsetof(Table, slots) + sizeof(Slot) * slotCount;
    void* memory = AllocateMemory(bytes, alignof(Table), kMemRenderer, kAllocateOptionNone, __FILE__, __LINE__);
    Table* table = static_cast<Table*>(memory);
    table->mask = slotCount - 1;
    table->taken = 0;
    table->live = 0;
    for (uint32_t i = 0; i < slotCount; ++i)
    {
        new (&table->slots[i].key) std::atomic<uint32_t>(kEmptyKey);
        new (&table->slots[i].value) std::atomic<void*>(nullptr);
    }
    return table;
}

// Publishes `next` in place of the current table and frees the old one once no reader can be
// inside it. Under the writer lock.
void ReplaceTextureIdTable(Table* next)
{
    Table* previous = g_Table.load(std::memory_order_relaxed);
    g_Table.store(next, std::memory_order_release);
    if (previous == nullptr)
        return;
    AsymmetricFence::HeavyFence();
    for (ReaderRecord& record : s_TextureIdReaders)
    {
        // A lookup is a few loads: the wait is short unless its thread was descheduled inside.
        for (uint32_t spins = 0; record.reading.load(std::memory_order_acquire) == previous; ++spins)
        {
            if (spins >= 64)
                sched_yield();
        }
    }
    FreeMemory(previous, kMemRenderer);
}

// Stores an id the table lacks in the first free slot of its probe: the value before the key, the
// key with release, so a reader that sees the key sees the value.
void PlaceTextureId(Table& table, uint32_t id, void* object)
{
    uint32_t index = Home(table.mask, id);
    while (table.slots[index].key.load(std::memory_order_relaxed) != kEmptyKey)
        index = (index + 1) & table.mask;
    table.slots[index].value.store(object, std::memory_order_relaxed);
    table.slots[index].key.store(id, std::memory_order_release);
    ++table.taken;
    ++table.live;
}

// A table holding the live entries of `table`, with room for `extra` more before it fills half
// its slots and room enough that a table of erased entries does not rebuild again soon.
Table* RebuiltTextureIdTable(const Table& table, uint32_t extra)
{
    uint32_t slotCount = kTextureIdMinimumSlots;
    while (slotCount < 4u * (table.live + extra))
        slotCount *= 2u;
    Table* next = AllocateTextureIdTable(slotCount);
    for (uint32_t i = 0; i <= table.mask; ++i)
    {
        void* value = table.slots[i].value.load(std::memory_order_relaxed);
        const uint32_t key = table.slots[i].key.load(std::memory_order_relaxed);
        if (key != kEmptyKey && value != nullptr)
            PlaceTextureId(*next, key, value);
    }
    return next;
}

void FullFence()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool IsReservedTextureId(uint32_t id)
{
    return id == kEmptyKey || id == kReservedKey;
}
} // namespace

void CreateTextureIdMap()
{
    AsymmetricFence::Initialize();
    // Built outside the lock: it allocates.
    Table* table = AllocateTextureIdTable(kTextureIdMinimumSlots);
    {
        ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
        if (g_Table.load(std::memory_order_relaxed) == nullptr)
        {
            g_Table.store(table, std::memory_order_release);
            table = nullptr;
        }
    }
    if (table != nullptr)
        FreeMemory(table, kMemRenderer);
}

void DestroyTextureIdMap()
{
    ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
    ReplaceTextureIdTable(nullptr);
}

namespace TextureIdMap
{
void* Detail::FindWithoutReaderRecord(uint32_t id)
{
    if (t_FencedReader != nullptr)
        return FindAnnounced<&FullFence>(*t_FencedReader, id);
    if (!t_TextureIdReaderSought && ClaimTextureIdReader() != nullptr)
        return Find(id);
    ReadWriteSpinLock::ReadScope lock(s_TextureIdMapLock);
    const Table* table = g_Table.load(std::memory_order_acquire);
    return table != nullptr ? FindInTable(*table, id) : nullptr;
}

bool Insert(uint32_t id, void* object)
{
    if (IsReservedTextureId(id))
        return false;
    ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
    Table* table = g_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        return false;
    for (uint32_t index = Home(table->mask, id);; index = (index + 1) & table->mask)
    {
        const uint32_t key = table->slots[index].key.load(std::memory_order_relaxed);
        if (key == id)
        {
            void* before = table->slots[index].value.exchange(object, std::memory_order_release);
            table->live += uint32_t(object != nullptr) - uint32_t(before != nullptr);
            return true;
        }
        if (key == kEmptyKey)
            break;
    }
    if (object == nullptr)
        return true; // an absent id given no object: nothing to store
    if (2u * (table->taken + 1u) > table->mask + 1u)
    {
        Table* next = RebuiltTextureIdTable(*table, 1);
        ReplaceTextureIdTable(next);
        table = next;
    }
    PlaceTextureId(*table, id, object);
    return true;
}

void Erase(uint32_t id)
{
    if (IsReservedTextureId(id))
        return;
    ReadWriteSpinLock::WriteScope lock(s_TextureIdMapLock);
    Table* table = g_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        return;
    for (uint32_t index = Home(table->mask, id);; index = (index + 1) & table->mask)
    {
        const uint32_t key = table->slots[index].key.load(std::memory_order_relaxed);
        if (key == kEmptyKey)
            return;
        if (key == id)
        {
            if (table->slots[index].value.exchange(nullptr, std::memory_order_release) != nullptr)
                --table->live;
            return;
        }
    }
}
} // namespace TextureIdMap
