#include "Runtime/Mono/ScriptSerialization/KeptScriptFields.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectSeams.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

struct KeptScriptFields
{
    dynamic_array<uint8_t> bytes{kMemSerialization};
    uint32_t options = 0;
    bool swapped = false;
    int32_t fileIndex = -1;
    // Read type-checked: the object's stored layout, copied (the file's own tree may be gone by
    // the time the main thread reads), and the bytes are the whole object's.
    bool typeChecked = false;
    TypeTree storedTree{kMemSerialization};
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

// The type-checked read again, over the kept copy: the root opened as the loading thread's read had
// it open, then the script fields looked up among its stored children.
bool ReadKeptTypeChecked(const KeptScriptFields& kept, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    const TypeTreeIterator root = kept.storedTree.Root();
    if (root.IsNull())
        return false;
    dynamic_array<uint8_t>& bytes = const_cast<dynamic_array<uint8_t>&>(kept.bytes);
    MemoryCacheReader source(bytes);
    TypeCheckedReadTransfer transfer;
    BlockCacheReader& reader = transfer.Init(root, 0, bytes.size(),
        kept.options & ~uint32_t(kTransferStoredObjectLoading), kMemSerialization);
    reader.Init(source, 0, bytes.size());
    {
        StoredReferenceFileScope references(kept.fileIndex);
        if (transfer.BeginField(root.Name(), root.Type(), nullptr, true) != kTypeCheckedFieldAbsent)
        {
            // Renames of script fields are registered under the script class's name.
            transfer.SetCurrentTypeName(GetScriptingClassName(klass));
            TransferScriptFields(transfer, instance, klass, cache);
            transfer.EndField();
        }
    }
    const bool outOfRange = reader.IsOutOfRange();
    reader.End();
    return !outOfRange;
}

KeptScriptFields* MakeKeptScriptFields()
{
    void* memory = AllocateMemory(sizeof(KeptScriptFields), alignof(KeptScriptFields), kMemSerialization);
    return memory != nullptr ? new (memory) KeptScriptFields : nullptr;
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
    KeptScriptFields* kept = MakeKeptScriptFields();
    if (kept == nullptr)
        return nullptr;
    // The range is the object's own, which the reader checked against the file; its copy may
    // still be more than the memory at hand.
    if (!kept->bytes.resize_uninitialized(size_t(end - position)))
    {
        DestroyKeptScriptFields(kept);
        return nullptr;
    }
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

KeptScriptFields* KeepTypeCheckedScriptFields(TypeCheckedReadTransfer& transfer)
{
    BlockCacheReader& reader = transfer.GetCache();
    const TypeTreeIterator root = transfer.GetCurrentStoredNode();
    if (reader.IsOutOfRange() || root.IsNull())
        return nullptr;
    const uint64_t start = transfer.GetCurrentPosition();
    const uint64_t end = reader.GetRangeEnd();
    if (end <= start)
        return nullptr;
    KeptScriptFields* kept = MakeKeptScriptFields();
    if (kept == nullptr)
        return nullptr;
    // The stored fields are found by walking the stored layout from the root's first byte, so the
    // whole object is kept; its range is the object's own, which the reader checked against the file.
    const uint64_t resume = reader.GetPosition();
    if (!kept->bytes.resize_uninitialized(size_t(end - start)))
    {
        DestroyKeptScriptFields(kept);
        return nullptr;
    }
    reader.SetPosition(start);
    reader.ReadBytes(kept->bytes.data(), kept->bytes.size());
    const bool failed = reader.IsOutOfRange();
    reader.SetPosition(resume);
    if (failed)
    {
        DestroyKeptScriptFields(kept);
        return nullptr;
    }
    kept->storedTree.CopySubtree(kept->storedTree.Root(), root);
    kept->options = transfer.GetOptions();
    kept->swapped = transfer.HasOption(kTransferSwapByteOrder);
    kept->typeChecked = true;
    kept->fileIndex = GetStoredReadFileIndex();
    return kept;
}

bool ReadKeptScriptFields(const KeptScriptFields& kept, ScriptingObjectPtr instance, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    if (instance == nullptr)
        return false;
    if (kept.typeChecked)
        return ReadKeptTypeChecked(kept, instance, klass, cache);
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
