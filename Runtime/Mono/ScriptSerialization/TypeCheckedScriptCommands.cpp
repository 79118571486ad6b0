// The type-checked read's functions of what is not a builtin value: serialization callbacks, array
// and list fields, nested classes and structs, and engine-object references. Every field is found
// by name among the stored children; compounds are entered whatever their stored type and their
// members decide. A field the data lacks is left as it was (a null nested class field has already
// received its new instance).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ManagedCollectionField.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

namespace
{
// The stored type of every reference; any stored type is accepted.
constexpr const char* kStoredReferenceType = "PPtr<$>";

void ReadCheckedCallbackCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // A before-serialize command has nothing to do on a read, and the option silences the
    // after-deserialize hook as well.
    if (command.isBeforeSerialize || (context.GetTransfer<TypeCheckedReadTransfer>().GetOptions() & kTransferNoSerializationCallbacks) != 0)
        return;
    InvokeScriptCallback(command, context.target);
}

void ReadCheckedCollectionFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // The walk over the field is shared with other kinds of transfer; the mode tells it to fill
    // the collection from the data. The two collection functions below work on
    // `context.collection`, not on the field itself.
    RunScriptCollectionField(command, context, ScriptCollectionMode::kRead);
}

void ReadCheckedNestedFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // The target first: a null class field gets its instance whether or not the data holds it.
    const ScriptTransferTarget target = GetNestedFieldTarget(command, context.target);
    // Taken before the lookup, so that a field the data lacks still gives up its nested commands.
    // Left in the context, they would be next in line for the enclosing object.
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    TypeCheckedReadTransfer& transfer = context.GetTransfer<TypeCheckedReadTransfer>();
    if (transfer.BeginField(command.fieldName, command.typeName, nullptr, true) == kTypeCheckedFieldAbsent)
        return;
    RunNestedCommands(nested, target, context);
    transfer.EndField();
}

void ReadCheckedNestedCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // Taken ahead of the early return for the same reason as in the single nested field.
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    TypeCheckedReadTransfer& transfer = context.GetTransfer<TypeCheckedReadTransfer>();
    const char* elementType = command.elementTypeName != nullptr ? command.elementTypeName : "Generic Mono";
    if (transfer.BeginField(command.fieldName, elementType, nullptr, true) == kTypeCheckedFieldAbsent)
        return;
    ScriptCollectionHolder& holder = *context.collection;
    // Without a stored "size" the holder's count stands.
    int32_t count = holder.count;
    // BeginArray clears this for a count it rejects; the array is then left as it was, while
    // EndArray and EndField still run to keep the nesting balanced.
    bool countValid = true;
    if (transfer.BeginArray("Array", "Array", count, &countValid))
    {
        if (countValid && count >= 0)
        {
            // An array of the right length is filled in place, so members the data lacks keep
            // their values. With 3 elements held, a stored 3 reuses the array and a stored 5
            // replaces it; a null array is replaced even for a stored 0.
            if (count != holder.count || holder.array == nullptr)
            {
                holder.array = NewScriptingArray(command.valueClass, GetScriptArrayElementSize(nullptr, command.valueClass), uint32_t(count));
                // After a failed allocation the count of -1 keeps the element loop below from
                // running.
                holder.count = holder.array != nullptr ? count : -1;
            }
            const char* dataType = command.valueClass != nullptr ? GetScriptingClassName(command.valueClass) : "Generic Mono";
            const int32_t elementSize = GetScriptArrayElementSize(holder.array, command.valueClass);
            // The count alone does not bound the reading: once the cache has run out of its range,
            // the remaining elements are left as they are.
            for (int32_t i = 0; i < holder.count && !transfer.GetCache().IsOutOfRange(); ++i)
            {
                const ScriptTransferTarget element = GetCollectionElementTarget(holder.array, i, command.valueClass, elementSize);
                if (transfer.BeginField("data", dataType, nullptr, true) == kTypeCheckedFieldAbsent)
                    continue;
                // The cursor is const, so each element starts again from the first nested command.
                RunNestedCommands(nested, element, context);
                transfer.EndField();
            }
        }
        transfer.EndArray();
    }
    transfer.EndField();
}

void ReadCheckedReferenceFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeCheckedReadTransfer& transfer = context.GetTransfer<TypeCheckedReadTransfer>();
    if (transfer.BeginField(command.fieldName, kStoredReferenceType, nullptr, true) == kTypeCheckedFieldAbsent)
        return;
    // A stored reference without members gives null.
    int32_t instanceID = 0;
    transfer.TransferObjectReference(instanceID);
    transfer.EndField();
    // The field is written after the stored one is closed, and only when the data held it. An ID
    // still at 0 therefore overwrites the old reference with null, while an absent field keeps it.
    if (void* address = GetScriptFieldAddress(context.target, command.fieldOffset))
        StoreScriptReference(address, ScriptReferenceForInstanceID(instanceID, command.valueClass, transfer.GetOptions()));
}

void ReadCheckedReferenceCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeCheckedReadTransfer& transfer = context.GetTransfer<TypeCheckedReadTransfer>();
    if (transfer.BeginField(command.fieldName, "vector", nullptr, true) == kTypeCheckedFieldAbsent)
        return;
    // The IDs are gathered in temporary native memory first; the managed array is sized afterwards
    // from what was gathered. An invalid count leaves this empty, so a holder of 4 ends with a new
    // array of 0, unlike the nested collection, which keeps its old elements.
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    int32_t count = 0;
    bool countValid = true;
    if (transfer.BeginArray("Array", "Array", count, &countValid))
    {
        // BeginArray has checked the count against the object's bytes left.
        if (countValid && count > 0 && instanceIDs.resize_initialized(size_t(count), 0))
        {
            // IDs not reached before the range ends, and elements without "data", stay at the 0
            // they were initialized with and become null references.
            for (int32_t& instanceID : instanceIDs)
            {
                if (transfer.GetCache().IsOutOfRange())
                    break;
                if (transfer.BeginField("data", kStoredReferenceType, nullptr, true) == kTypeCheckedFieldAbsent)
                    continue;
                transfer.TransferObjectReference(instanceID);
                transfer.EndField();
            }
        }
        transfer.EndArray();
    }
    transfer.EndField();

    ScriptCollectionHolder& holder = *context.collection;
    const int32_t stored = int32_t(instanceIDs.size());
    // As above, a matching length reuses the array and a null array is replaced even when nothing
    // was stored.
    if (holder.count != stored || holder.array == nullptr)
    {
        holder.array = NewScriptingArray(command.valueClass, GetScriptArrayElementSize(nullptr, command.valueClass), uint32_t(stored));
        holder.count = holder.array != nullptr ? stored : -1;
    }
    if (holder.array == nullptr)
        return;
    // Each slot is written, those with ID 0 too, so no reference from a reused array's earlier
    // contents survives.
    for (int32_t i = 0; i < stored; ++i)
        SetScriptingArrayElementObject(holder.array, i,
            ScriptReferenceForInstanceID(instanceIDs[size_t(i)], command.valueClass, transfer.GetOptions()));
}

// The lambda runs during static initialization and enters the functions under the type-checked
// read's kind; the flag itself carries no information.
const bool g_TypeCheckedCommandsRegistered = [] {
    BuiltinKindFunctions functions;
    functions.transferCallbacks = &ReadCheckedCallbackCommand;
    functions.transferCollectionField = &ReadCheckedCollectionFieldCommand;
    functions.nestedField = &ReadCheckedNestedFieldCommand;
    functions.nestedCollection = &ReadCheckedNestedCollectionCommand;
    functions.referenceField = &ReadCheckedReferenceFieldCommand;
    functions.referenceCollection = &ReadCheckedReferenceCollectionCommand;
    SetBuiltinKindFunctions(kTransferKindTypeCheckedRead, functions);
    return true;
}();
} // namespace
