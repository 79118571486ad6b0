#pragma once
// Test helpers of the script-field tests: the builtin transfer tables built from the registered
// row functions, the script fields of one managed object as a root the transfers can run, and the
// field names of a list.
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"

struct MonoScriptCache;

/// Builds the tables for a test that loads no assemblies (whose load would build them), and again
/// when done, for what changed rows meanwhile.
class BuiltTransferTables
{
public:
    BuiltTransferTables();
    ~BuiltTransferTables();
    BuiltTransferTables(const BuiltTransferTables&) = delete;
    BuiltTransferTables& operator=(const BuiltTransferTables&) = delete;
};

/// The script fields of one object, for TransferRoot.
struct ScriptFieldsRoot
{
    ScriptingObjectPtr object = nullptr;
    ScriptingClassPtr klass = nullptr;
    MonoScriptCache* cache = nullptr;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptFields(transfer, object, klass, cache);
    }
};

/// The field names of the commands of `klass` under `key`, nested ones indented by "  " per level
/// and callbacks as "<before>" / "<after>".
std::vector<std::string> ScriptCommandFieldNames(ScriptingClassPtr klass, SerializationCommandKey key);
