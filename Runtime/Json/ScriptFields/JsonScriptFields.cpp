/*
 * Moves a script object's fields to or from JSON by building the command list of its class for one
 * transfer kind and running it over the object. Writing and reading share that path and differ
 * just in the kind and in the transfer passed along as a void pointer. Both need a table
 * registered for their kind, so the table build has to run first; without one they return false
 * before any field is touched.
 */
#include "Runtime/Json/ScriptFields/JsonScriptFields.h"

#include <new>

#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Json/Transfer/JsonWriteTransfer.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"

namespace
{
bool RunJsonCommands(TransferKindId kind, void* transfer, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    if (GetBuiltinTypeTransferTable(kind) == nullptr)
        return false;
    SerializationCommandList list;
    BuildSerializationCommandList({kind, 0}, klass, list);
    RunSerializationCommandList(list.commands.data(), list.commands.size(), object, klass, transfer);
    return true;
}
} // namespace

void BuildJsonBuiltinTypeTransferTables()
{
    for (TransferKindId kind : {kTransferKindJsonWrite, kTransferKindJsonRead})
    {
        void* memory = AllocateMemory(sizeof(BuiltinTypeTransferTable), 16, kMemSerialization);
        BuiltinTypeTransferTable* table = new (memory) BuiltinTypeTransferTable();
        FillBuiltinTypeTransferTable(kind, *table);
        // The new table is filled before the old one goes. Tables are made by placement new in
        // labelled memory, so the old one is destroyed by hand and freed under the same label.
        if (BuiltinTypeTransferTable* previous = GetBuiltinTypeTransferTable(kind))
        {
            previous->~BuiltinTypeTransferTable();
            FreeMemory(previous, kMemSerialization);
        }
        RegisterBuiltinTypeTransferTable(kind, table);
    }
}

bool WriteScriptFieldsAsJson(JsonWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    return RunJsonCommands(kTransferKindJsonWrite, &transfer, object, klass);
}

bool ReadScriptFieldsFromJson(JsonReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    return RunJsonCommands(kTransferKindJsonRead, &transfer, object, klass);
}
