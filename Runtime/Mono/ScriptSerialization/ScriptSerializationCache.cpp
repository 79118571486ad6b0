/*
 * Builds, finds and frees the command lists that the transfers of a script class run. The first
 * lookup for a class builds a whole cache, with the core kinds first and the registered builders
 * after them, and publishes it through an atomic pointer; later lookups only search its slots.
 * Lists must be complete before that point, because other threads then read them without a lock.
 * Builders must be registered before a class's cache is built, as an existing cache is not
 * extended.
 */
#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ManagedCollectionField.h"
#include "Runtime/Mono/ScriptSerialization/SerializationCommandBuilder.h"

namespace
{
// Changed only by the start-up and clean-up of the modules that register builders.
constexpr int kMaxExtraCommandBuilders = 8;
SerializationCommandBuilderFunction g_ExtraBuilders[kMaxExtraCommandBuilders] = {};

// These five take the first of the nine slots, which leaves four for the lists of registered
// builders.
const SerializationCommandKey kCoreCommandKeys[] = {
    {kTransferKindBinaryRead, 0}, {kTransferKindBinaryWrite, 0}, {kTransferKindTypeTreeBuild, 0},
    {kTransferKindReferenceRemap, 1}, {kTransferKindTypeCheckedRead, 0}};
}

const dynamic_array<SerializationCommand>* ScriptSerializationCache::Find(SerializationCommandKey key) const
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (slots[i].key == key)
            return &slots[i].commands;
    }
    return nullptr;
}

void BuildSerializationCommandList(SerializationCommandKey key, ScriptingClassPtr klass, SerializationCommandList& list)
{
    SerializationCommandBuilder builder;
    builder.klass = klass;
    builder.coreClasses = &GetCoreScriptingClasses();
    builder.depth = 0;
    builder.key = key;
    builder.table = GetBuiltinTypeTransferTable(key.kind);
    // A kind without a table leaves the list empty, so running it does nothing.
    if (builder.table == nullptr)
        return;
    BuildSerializationCommands(builder, list, nullptr);
    // Must follow the build, since it fills in offsets on the finished commands.
    ResolveScriptListMembers(list.commands);
}

void BuildCommandListForKind(const BuiltinTypeTransferTable* table, SerializationCommandKey key, ScriptingClassPtr klass,
    ScriptSerializationCache& cache, uint8_t& depthWarningGiven)
{
    // A list that finds no slot is missing from Find, and the transfer then builds one for each
    // call.
    if (cache.count >= kMaxScriptSerializationCacheSlots)
        return;
    SerializationCommandList list;
    list.depthWarningGiven = depthWarningGiven;
    if (table != nullptr)
    {
        SerializationCommandBuilder builder;
        builder.klass = klass;
        builder.coreClasses = &GetCoreScriptingClasses();
        builder.key = key;
        builder.table = table;
        BuildSerializationCommands(builder, list, nullptr);
        ResolveScriptListMembers(list.commands);
    }
    // The slot is taken even without a table. Find then returns an empty list instead of null, and
    // the transfer runs nothing rather than building a list on every call.
    ScriptSerializationCacheSlot& slot = cache.slots[cache.count++];
    slot.key = key;
    slot.commands.swap(list.commands);
    if (list.depthWarningGiven)
        depthWarningGiven = 1;
}

void BuildCommandListForKind(SerializationCommandKey key, ScriptingClassPtr klass, ScriptSerializationCache& cache,
    uint8_t& depthWarningGiven)
{
    BuildCommandListForKind(GetBuiltinTypeTransferTable(key.kind), key, klass, cache, depthWarningGiven);
}

ScriptSerializationCache* BuildScriptSerializationCache(ScriptingClassPtr klass, uint8_t& depthWarningGiven)
{
    void* memory = AllocateMemory(sizeof(ScriptSerializationCache), 16, kMemMono);
    ScriptSerializationCache* cache = new (memory) ScriptSerializationCache();
    for (SerializationCommandKey key : kCoreCommandKeys)
        BuildCommandListForKind(key, klass, *cache, depthWarningGiven);
    for (SerializationCommandBuilderFunction builder : g_ExtraBuilders)
    {
        // Unregistering leaves gaps between the builders, so an empty entry does not end the list.
        if (builder != nullptr)
            builder(klass, *cache, depthWarningGiven);
    }
    return cache;
}

void DestroyScriptSerializationCache(ScriptSerializationCache* cache)
{
    if (cache == nullptr)
        return;
    for (int32_t i = cache->count - 1; i >= 0; --i)
    {
        cache->slots[i].commands.clear();
        cache->slots[i].commands.shrink_to_fit();
    }
    // The cache was made by placement new in memory from AllocateMemory, so its destructor is
    // called by hand and the memory goes back under the same label.
    cache->~ScriptSerializationCache();
    FreeMemory(cache, kMemMono);
}

const dynamic_array<SerializationCommand>* GetSerializationCommandList(MonoScriptCache* scriptCache,
    SerializationCommandKey key, uint8_t& depthWarningGiven)
{
    if (scriptCache == nullptr)
        return nullptr;
    // The acquire load pairs with the release of the exchange below: a thread that sees the
    // pointer also sees the finished lists.
    ScriptSerializationCache* cache = static_cast<ScriptSerializationCache*>(scriptCache->serializationInfo.load(std::memory_order_acquire));
    if (cache == nullptr)
    {
        // Several threads may get here at once, and each builds a full cache of its own.
        ScriptSerializationCache* built = BuildScriptSerializationCache(scriptCache->klass, depthWarningGiven);
        void* expected = nullptr;
        if (scriptCache->serializationInfo.compare_exchange_strong(expected, built, std::memory_order_acq_rel))
            cache = built;
        else
        {
            // Another thread was first. The failed exchange has put its pointer into expected, so
            // this thread's cache, which nobody else has seen, can be freed.
            DestroyScriptSerializationCache(built);
            cache = static_cast<ScriptSerializationCache*>(expected);
        }
    }
    return cache->Find(key);
}

void RegisterSerializationCommandBuilder(SerializationCommandBuilderFunction builder)
{
    // The whole table is searched before a slot is filled: with slot 0 free and the builder
    // already in slot 1, filling the first gap at once would register it twice.
    for (SerializationCommandBuilderFunction existing : g_ExtraBuilders)
    {
        if (existing == builder)
            return;
    }
    for (SerializationCommandBuilderFunction& slot : g_ExtraBuilders)
    {
        if (slot == nullptr)
        {
            slot = builder;
            return;
        }
    }
}

void UnregisterSerializationCommandBuilder(SerializationCommandBuilderFunction builder)
{
    for (SerializationCommandBuilderFunction& slot : g_ExtraBuilders)
    {
        // The entry is cleared without moving the others, and the next registration reuses the
        // first gap. Lists this builder has already added to caches stay there.
        if (slot == builder)
            slot = nullptr;
    }
}
