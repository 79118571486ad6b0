#include "Runtime/Mono/ScriptSerialization/KeptScriptFields.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectSeams.h"
#include "Runtime/Serialization/TransferOptions.h"

struct KeptScriptFields
{
    dynamic_array<uint8_t> bytes{kMemSerialization};
    uint32_t options = 0;
    bool swapped = false;
    int32_t fileIndex = -1;
};

namespace
{
template<class Read>
bool ReadKept(const KeptScriptFields& kept, ScriptingObjectPtr instance, ScriptingClassPtr klass, MonoScriptCache* cache)
{
    // The reader takes a source it may not change; the bytes are only read.
    dynamic_array<uint8_t>& bytes = const_cast<dynamic_array<uint8_t>&>(kept.bytes);
    MemoryCacheReader source(bytes);
    Read transfer;
    // The main thread reads: objects are looked up the main thread's way.
    BlockCacheReader& reader = transfer.Init(kept.options & ~uint32_t(kTransferStoredObjectLoading), kMemSerialization);
    reader.Init(source, 0, bytes.size());
    {
        StoredReferenceFileScope references(kept.fileIndex);
        TransferScriptFields(transfer, instance, klass, cache);
    }
    const bool outOfRange = reader.IsOutOfRange();
    reader.End();
    return !outOfRange;
}
} // namespace

KeptScriptFields* KeepScriptFieldBytes(BlockCacheReader& reader, uint32_t options, bool swapped)
{
    if (reader.IsOutOfRange())
        return nullptr;
    const uint64_t position = reader.GetPosition();
    const uint64_t end = reader.GetRangeEnd();
    if (end <= position)
        return nullptr;
    void* memory = AllocateMemory(sizeof(KeptScriptFields), alignof(KeptScriptFields), kMemSerialization);
    if (memory == nullptr)
        return nullptr;
    KeptScriptFields* kept = new (memory) KeptScriptFields;
    // The range is the object's own, which the reader checked against the file.
    kept->bytes.resize_uninitialized(size_t(end - position));
    reader.ReadBytes(kept->bytes.data(), kept->bytes.size());
    if (reader.IsOutOfRange())
    {
        DestroyKeptScriptFields(kept);
        return nullptr;
    }
    kept->options = options;
    kept->swapped = swapped;
    kept->fileIndex = GetStoredReadFileIndex();
    return kept;
}

bool ReadKeptScriptFields(const KeptScriptFields& kept, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    if (instance == nullptr)
        return false;
    return kept.swapped ? ReadKept<SwappedBinaryStreamReadTransfer>(kept, instance, klass, cache)
                        : ReadKept<BinaryStreamReadTransfer>(kept, instance, klass, cache);
}

void DestroyKeptScriptFields(KeptScriptFields* kept)
{
    if (kept == nullptr)
        return;
    kept->~KeptScriptFields();
    FreeMemory(kept, kMemSerialization);
}
