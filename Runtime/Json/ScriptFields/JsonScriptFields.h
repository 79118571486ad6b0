#pragma once
// The serialized fields of a managed script object as the members of the JSON transfers' current
// node, by the script field command lists of the two JSON kinds (8 writes, 9 reads). The lists are
// built for each call from the JSON tables and freed after it: the class caches hold no JSON lists.
//
//     JsonWriteTransfer transfer(kTransferJsonUtility);
//     WriteScriptFieldsAsJson(transfer, object, klass);   // the root gains one member per field
//
// Reading creates managed objects and runs constructors: the calling thread is attached to the
// managed runtime.
#include "Runtime/Mono/ScriptingTypes.h"

class JsonReadTransfer;
class JsonWriteTransfer;

/// Creates, fills and registers the JSON tables (ids 8 and 9) from the loaded assemblies, replacing
/// the tables a previous load built. Runs after every assembly load (the tables of all kinds are
/// freed at the start of each).
void BuildJsonBuiltinTypeTransferTables();

/// Adds the object's serialized fields to the current node; false when no JSON table is built.
bool WriteScriptFieldsAsJson(JsonWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass);
/// Reads the object's serialized fields from the current node; false when no JSON table is built.
bool ReadScriptFieldsFromJson(JsonReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass);
