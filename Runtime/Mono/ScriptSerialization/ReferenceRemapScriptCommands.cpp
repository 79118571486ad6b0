// The reference remap's functions of what is not a builtin value. Every engine-object reference
// goes to the transfer's remap callback under the meta flags in force; with write-back on, the
// answer replaces the reference. Values are never visited: the remap runs references-only lists.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ManagedCollectionField.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// Pushes a command's meta flags for its scope (nothing for flags 0).
class RemapMetaFlagsScope
{
public:
    // A null m_Transfer records that nothing was pushed, so the destructor pops exactly when the
    // constructor pushed.
    RemapMetaFlagsScope(PPtrRemapTransfer& transfer, uint32_t flags) : m_Transfer(flags != 0 ? &transfer : nullptr)
    {
        if (m_Transfer != nullptr)
            m_Transfer->PushMetaFlags(flags);
    }
    ~RemapMetaFlagsScope()
    {
        if (m_Transfer != nullptr)
            m_Transfer->PopMetaFlags();
    }
    // A copy would pop the same flags a second time.
    RemapMetaFlagsScope(const RemapMetaFlagsScope&) = delete;
    RemapMetaFlagsScope& operator=(const RemapMetaFlagsScope&) = delete;

private:
    PPtrRemapTransfer* m_Transfer;
};

// Runs a script callback command unless the pass rules it out. The before-serialize callback is
// left out when the transfer's options forbid callbacks. The after-deserialize callback runs only
// with write-back on, since otherwise the pass brings no new references for the object to react
// to.
void RemapScriptCallbackCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    PPtrRemapTransfer& transfer = context.GetTransfer<PPtrRemapTransfer>();
    if (command.isBeforeSerialize && (transfer.GetOptions() & kTransferNoSerializationCallbacks) != 0)
        return;
    if (command.isAfterDeserialize && !transfer.IsWriteBack())
        return;
    InvokeScriptCallback(command, context.target);
}

void RemapScriptCollectionFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // Element commands change the array in place, so for an existing array the write back stores
    // the same reference again. It matters for a missing collection, which gets its empty array,
    // and for a list, whose version goes up.
    RunScriptCollectionField(command, context, ScriptCollectionMode::kRemap,
        context.GetTransfer<PPtrRemapTransfer>().IsWriteBack());
}

void RemapScriptNestedFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // Stays in force until the function returns, so the references of the nested fields are
    // reported under these flags too.
    RemapMetaFlagsScope flags(context.GetTransfer<PPtrRemapTransfer>(), command.metaFlags);
    RunNestedFieldCommand(command, context);
}

void RemapScriptNestedCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // Taken before the holder is tested, because this moves the shared cursor past the nested
    // commands. With three nested commands and an empty array, the cursor still advances by three
    // and the next field's command follows.
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    RemapMetaFlagsScope flags(context.GetTransfer<PPtrRemapTransfer>(), command.metaFlags);
    const ScriptCollectionHolder* holder = context.collection;
    if (holder != nullptr && holder->array != nullptr && holder->count > 0)
        RunNestedCommandsPerElement(nested, holder->array, holder->count, command.valueClass, context);
}

// Remaps one reference in three steps: wrapper to instance ID, ID through the transfer, which may
// change it in place, and ID back to a wrapper for the field.
void RemapScriptReferenceFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    PPtrRemapTransfer& transfer = context.GetTransfer<PPtrRemapTransfer>();
    void* address = GetScriptFieldAddress(context.target, command.fieldOffset);
    if (address == nullptr)
        return;
    int32_t instanceID = GetInstanceIDOfWrapper(LoadScriptReference(address));
    {
        // The inner block pops the flags before the wrapper is looked up, which can create the
        // instance of another behaviour.
        RemapMetaFlagsScope flags(transfer, command.metaFlags);
        transfer.TransferObjectReference(instanceID);
    }
    // An ID of 0 stores null, and so does a wrapper whose class does not fit the field's class. A
    // wrapper the field already holds is not written again.
    StoreScriptReference(address, ScriptReferenceForInstanceID(instanceID, command.valueClass, transfer.GetOptions()));
}

// Remaps the references of an array or list in three passes, so that no element is replaced before
// the transfer has seen them all. The holder's count sets the range: a list of 3 in a backing
// array of 4 visits elements 0 to 2 and leaves the spare one alone.
void RemapScriptReferenceCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    PPtrRemapTransfer& transfer = context.GetTransfer<PPtrRemapTransfer>();
    ScriptCollectionHolder* holder = context.collection;
    if (holder == nullptr || holder->array == nullptr || holder->count <= 0)
        return;
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    instanceIDs.resize_initialized(size_t(holder->count), 0);
    for (int32_t i = 0; i < holder->count; ++i)
        instanceIDs[size_t(i)] = GetInstanceIDOfWrapper(GetScriptingArrayElementObject(holder->array, i));
    {
        // One push covers the whole collection: 100 elements cost a single push and pop.
        RemapMetaFlagsScope flags(transfer, command.metaFlags);
        for (int32_t& instanceID : instanceIDs)
            transfer.TransferObjectReference(instanceID);
    }
    // The elements are stored in the array itself, which the script object may already share, so
    // the holder needs no change.
    for (int32_t i = 0; i < holder->count; ++i)
        SetScriptingArrayElementObject(holder->array, i,
            ScriptReferenceForInstanceID(instanceIDs[size_t(i)], command.valueClass, transfer.GetOptions()));
}

// The variable exists for its initializer, which runs during static initialization and enters the
// functions for the remap kind. The two collection functions read context.collection, so they must
// be run as element functions inside RunScriptCollectionField, which sets it.
const bool g_ReferenceRemapCommandsRegistered = [] {
    BuiltinKindFunctions functions;
    functions.transferCallbacks = &RemapScriptCallbackCommand;
    functions.transferCollectionField = &RemapScriptCollectionFieldCommand;
    functions.nestedField = &RemapScriptNestedFieldCommand;
    functions.nestedCollection = &RemapScriptNestedCollectionCommand;
    functions.referenceField = &RemapScriptReferenceFieldCommand;
    functions.referenceCollection = &RemapScriptReferenceCollectionCommand;
    SetBuiltinKindFunctions(kTransferKindReferenceRemap, functions);
    return true;
}();
}
