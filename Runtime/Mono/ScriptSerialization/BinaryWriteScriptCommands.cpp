// The binary write's functions of what is not a builtin value: serialization callbacks, array and
// list fields, nested classes and structs, and engine-object references. A missing collection is
// written as count 0; a null nested class field or element receives a new constructed object.
#include <cstdint>

#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ManagedCollectionField.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/TransferOptions.h"

namespace
{
// One function serves both callback commands, so it has to sort them itself: during a write only
// the before-serialize command calls into the script, and the after-deserialize one falls through
// without effect. The transfer's options can suppress the call as well. Neither case puts anything
// in the stream.
void WriteScriptCallbackCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    if (!command.isBeforeSerialize
        || (context.GetTransfer<BinaryStreamWriteTransfer>().GetOptions() & kTransferNoSerializationCallbacks) != 0)
        return;
    InvokeScriptCallback(command, context.target);
}

void WriteScriptCollectionFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // The shared routine prepares context.collection and then runs the command's element function,
    // such as the two collection writers below, which read the holder from there.
    RunScriptCollectionField(command, context, ScriptCollectionMode::kWrite);
}

void WriteScriptNestedFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    RunNestedFieldCommand(command, context);
}

// Gives the count to store for the current holder. A missing holder, a missing array and a
// negative count all become 0, so a holder marked with count -1 is written as an empty collection.
// A result above 0 guarantees that context.collection and its array are not null, and the callers
// dereference both on that basis.
int32_t WrittenCollectionCount(const ScriptTransferContext& context)
{
    const ScriptCollectionHolder* holder = context.collection;
    return holder != nullptr && holder->array != nullptr && holder->count > 0 ? holder->count : 0;
}

void WriteScriptNestedCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    // Taken before the count is looked at, so an empty collection takes its nested commands from
    // the context just as a filled one does.
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    BinaryStreamWriteTransfer& transfer = context.GetTransfer<BinaryStreamWriteTransfer>();
    const int32_t count = WrittenCollectionCount(context);
    transfer.TransferBasicData(count);
    if (count > 0)
        RunNestedCommandsPerElement(nested, context.collection->array, count, command.valueClass, context);
}

void WriteScriptReferenceFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    BinaryStreamWriteTransfer& transfer = context.GetTransfer<BinaryStreamWriteTransfer>();
    const void* address = GetScriptFieldAddress(context.target, command.fieldOffset);
    // A field without an address still writes a reference, with instance ID 0, so the stream has
    // the same shape whether or not the target exists.
    int32_t instanceID = address != nullptr ? GetInstanceIDOfWrapper(LoadScriptReference(address)) : 0;
    transfer.TransferObjectReference(instanceID);
}

void WriteScriptReferenceCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    BinaryStreamWriteTransfer& transfer = context.GetTransfer<BinaryStreamWriteTransfer>();
    const int32_t count = WrittenCollectionCount(context);
    transfer.TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t instanceID = GetInstanceIDOfWrapper(GetScriptingArrayElementObject(context.collection->array, i));
        transfer.TransferObjectReference(instanceID);
    }
    // The padding follows the whole run, not each reference, and is also requested when the count
    // is 0.
    transfer.Align();
}

// The bool exists so that its initializer runs during static initialization, before a table is
// filled. All six functions go in one call because the setter replaces the kind's whole set; a
// second call with a partial set would null the others.
const bool g_BinaryWriteCommandsRegistered = [] {
    BuiltinKindFunctions functions;
    functions.transferCallbacks = &WriteScriptCallbackCommand;
    functions.transferCollectionField = &WriteScriptCollectionFieldCommand;
    functions.nestedField = &WriteScriptNestedFieldCommand;
    functions.nestedCollection = &WriteScriptNestedCollectionCommand;
    functions.referenceField = &WriteScriptReferenceFieldCommand;
    functions.referenceCollection = &WriteScriptReferenceCollectionCommand;
    SetBuiltinKindFunctions(kTransferKindBinaryWrite, functions);
    return true;
}();
}
