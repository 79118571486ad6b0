// The binary reads' functions of what is not a builtin value: serialization callbacks, array and
// list fields, nested classes and structs, and engine-object references. The two reads differ only
// in byte order, which their transfers handle, so each function exists once per read.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ManagedCollectionField.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// A stored reference takes at least a 32-bit file id and a 64-bit path id.
constexpr size_t kStoredReferenceBytes = 12;

template<class Read>
void ReadScriptCallbackCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    if (command.isBeforeSerialize || (context.GetTransfer<Read>().GetOptions() & kTransferNoSerializationCallbacks) != 0)
        return;
    InvokeScriptCallback(command, context.target);
}

template<class Read>
void ReadScriptCollectionFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    RunScriptCollectionField(command, context, ScriptCollectionMode::kRead);
}

template<class Read>
void ReadScriptNestedFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    RunNestedFieldCommand(command, context);
}

// A stored count: refused (and the reader flagged) when the bytes left cannot hold that many
// elements of at least `minimumBytes` each, so corrupt data never sizes an allocation. Elements
// that store nothing are bounded by a fixed cap instead.
template<class Read>
bool ReadScriptStoredCount(Read& transfer, size_t minimumBytes, int32_t& count)
{
    count = 0;
    transfer.TransferBasicData(count);
    return transfer.GetCache().CheckStoredCount(count, minimumBytes);
}

// Replaces the holder's array by a new one of `count` elements unless it already holds that many
// and is exactly an array of the element class: a field of a class's array may hold an array of a
// derived class, which must never be given elements of the field's own class.
void SizeReadScriptHolder(ScriptCollectionHolder& holder, ScriptingClassPtr elementClass, int32_t count)
{
    if (holder.count == count && holder.array != nullptr
        && GetScriptingArrayElementClass(holder.array) == elementClass)
        return;
    holder.array = NewScriptingArray(elementClass, GetScriptArrayElementSize(nullptr, elementClass), uint32_t(count));
    holder.count = holder.array != nullptr ? count : -1;
}

template<class Read>
void ReadScriptNestedCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    Read& transfer = context.GetTransfer<Read>();
    int32_t count = 0;
    if (!ReadScriptStoredCount(transfer, MinimumStoredElementBytes(nested), count))
        return;
    ScriptCollectionHolder& holder = *context.collection;
    SizeReadScriptHolder(holder, command.valueClass, count);
    RunNestedCommandsPerElement(nested, holder.array, holder.count, command.valueClass, context, &transfer.GetCache());
}

template<class Read>
void ReadScriptReferenceFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    Read& transfer = context.GetTransfer<Read>();
    int32_t instanceID = 0;
    transfer.TransferObjectReference(instanceID);
    if (void* address = GetScriptFieldAddress(context.target, command.fieldOffset))
        StoreScriptReference(address, ScriptReferenceForInstanceID(instanceID, command.valueClass, transfer.GetOptions()));
}

template<class Read>
void ReadScriptReferenceCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    Read& transfer = context.GetTransfer<Read>();
    int32_t count = 0;
    if (!ReadScriptStoredCount(transfer, kStoredReferenceBytes, count))
        return;
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    instanceIDs.resize_initialized(size_t(count), 0);
    for (int32_t& instanceID : instanceIDs)
        transfer.TransferObjectReference(instanceID);
    transfer.Align();
    ScriptCollectionHolder& holder = *context.collection;
    SizeReadScriptHolder(holder, command.valueClass, count);
    if (holder.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(holder.array, i,
            ScriptReferenceForInstanceID(instanceIDs[size_t(i)], command.valueClass, transfer.GetOptions()));
}

template<class Read>
BuiltinKindFunctions ReadScriptKindFunctions()
{
    BuiltinKindFunctions functions;
    functions.transferCallbacks = &ReadScriptCallbackCommand<Read>;
    functions.transferCollectionField = &ReadScriptCollectionFieldCommand<Read>;
    functions.nestedField = &ReadScriptNestedFieldCommand<Read>;
    functions.nestedCollection = &ReadScriptNestedCollectionCommand<Read>;
    functions.referenceField = &ReadScriptReferenceFieldCommand<Read>;
    functions.referenceCollection = &ReadScriptReferenceCollectionCommand<Read>;
    return functions;
}

const bool g_BinaryReadCommandsRegistered = [] {
    SetBuiltinKindFunctions(kTransferKindBinaryRead, ReadScriptKindFunctions<BinaryStreamReadTransfer>());
    SetBuiltinKindFunctions(kTransferKindSwappedBinaryRead, ReadScriptKindFunctions<SwappedBinaryStreamReadTransfer>());
    return true;
}();
}
