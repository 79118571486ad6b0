#pragma once
// The command lists of one script class, built on first use and shared by all its objects. The
// class's MonoScriptCache holds the pointer, installed by one compare-and-swap (a thread that loses
// the race frees its own cache) and read without locks afterwards; the lists never change.
#include <cstdint>

#include "Runtime/Mono/ScriptSerialization/SerializationCommand.h"

struct MonoScriptCache;
struct BuiltinTypeTransferTable;

inline constexpr int32_t kMaxScriptSerializationCacheSlots = 9;

struct ScriptSerializationCacheSlot
{
    SerializationCommandKey key;
    dynamic_array<SerializationCommand> commands{kMemDynamicArray};
};

struct ScriptSerializationCache
{
    int32_t count = 0;
    ScriptSerializationCacheSlot slots[kMaxScriptSerializationCacheSlots];

    /// The commands of `key`, or null.
    const dynamic_array<SerializationCommand>* Find(SerializationCommandKey key) const;
};

/// An extra list builder, called for every new cache: (class, cache, depth-warning flag).
using SerializationCommandBuilderFunction = void (*)(ScriptingClassPtr klass, ScriptSerializationCache& cache,
    uint8_t& depthWarningGiven);

/// The commands of `key` for the class of `scriptCache`, building and installing its cache on
/// first use; null when `scriptCache` is null or holds no list for the key.
const dynamic_array<SerializationCommand>* GetSerializationCommandList(MonoScriptCache* scriptCache,
    SerializationCommandKey key, uint8_t& depthWarningGiven);
/// A new cache with the five core lists and those of the registered builders.
ScriptSerializationCache* BuildScriptSerializationCache(ScriptingClassPtr klass, uint8_t& depthWarningGiven);
/// Builds one list into the next slot (ignored when the cache is full).
void BuildCommandListForKind(const BuiltinTypeTransferTable* table, SerializationCommandKey key, ScriptingClassPtr klass,
    ScriptSerializationCache& cache, uint8_t& depthWarningGiven);
void BuildCommandListForKind(SerializationCommandKey key, ScriptingClassPtr klass, ScriptSerializationCache& cache,
    uint8_t& depthWarningGiven);
/// Builds a list outside any cache, for one run.
void BuildSerializationCommandList(SerializationCommandKey key, ScriptingClassPtr klass, SerializationCommandList& list);
void DestroyScriptSerializationCache(ScriptSerializationCache* cache);

/// Extra builders; registering one twice keeps one.
void RegisterSerializationCommandBuilder(SerializationCommandBuilderFunction builder);
void UnregisterSerializationCommandBuilder(SerializationCommandBuilderFunction builder);
