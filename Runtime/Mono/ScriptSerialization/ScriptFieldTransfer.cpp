/*
 * Runs the serialization commands of a script class over one object, for whichever transfer the
 * caller brings. Each overload passes its transfer as an untyped pointer with the key of the
 * matching kind, and the shared helper looks up the cached list or builds one for the call. The
 * command functions cast the pointer back by kind, so the key and the transfer type must always
 * agree.
 */
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"

#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
void RunScriptFieldCommands(void* transfer, SerializationCommandKey key, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    uint8_t depthWarningGiven = 0;
    if (const dynamic_array<SerializationCommand>* commands = GetSerializationCommandList(cache, key, depthWarningGiven))
    {
        RunSerializationCommandList(commands->data(), commands->size(), object, klass, transfer);
        return;
    }
    // A class without a cache, or a kind the cache holds no list for, gets a list for this call
    // (made only then: the cached path builds and frees nothing).
    SerializationCommandList local;
    // Carries over the flag from a cache build that may just have happened in the lookup, so both
    // builds share one depth-warning state.
    local.depthWarningGiven = depthWarningGiven;
    BuildSerializationCommandList(key, klass, local);
    // The run's cursor points into the local list, which must therefore live until the run ends.
    RunSerializationCommandList(local.commands.data(), local.commands.size(), object, klass, transfer);
}
}

void TransferScriptFields(BinaryStreamReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    RunScriptFieldCommands(&transfer, {kTransferKindBinaryRead, 0}, object, klass, cache);
}

void TransferScriptFields(SwappedBinaryStreamReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    // This kind is not among the core keys of the cache, so the list is built for each call unless
    // a registered builder supplies it.
    RunScriptFieldCommands(&transfer, {kTransferKindSwappedBinaryRead, 0}, object, klass, cache);
}

void TransferScriptFields(BinaryStreamWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    RunScriptFieldCommands(&transfer, {kTransferKindBinaryWrite, 0}, object, klass, cache);
}

void TransferScriptFields(TypeCheckedReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    RunScriptFieldCommands(&transfer, {kTransferKindTypeCheckedRead, 0}, object, klass, cache);
}

void TransferScriptFields(TypeTreeBuildTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    RunScriptFieldCommands(&transfer, {kTransferKindTypeTreeBuild, 0}, object, klass, cache);
}

void TransferScriptFields(PPtrRemapTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
    MonoScriptCache* cache)
{
    // The 1 must match the remap entry in the core keys; with another value the lookup would miss
    // the cached list.
    RunScriptFieldCommands(&transfer, {kTransferKindReferenceRemap, 1}, object, klass, cache);
}
