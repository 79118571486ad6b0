#pragma once
// Test helpers of the script-field tests: Int32 rows for the kinds the tests run, when no row
// functions of the builtin values are in place (the tables are rebuilt either way), the script
// fields of one managed object as a root the transfers can run, and the field names of a list.
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"

struct MonoScriptCache;

class ScriptFieldTestRows
{
public:
    ScriptFieldTestRows();
    /// Puts back the rows it replaced and rebuilds the tables.
    ~ScriptFieldTestRows();
    ScriptFieldTestRows(const ScriptFieldTestRows&) = delete;
    ScriptFieldTestRows& operator=(const ScriptFieldTestRows&) = delete;

private:
    BuiltinRowFunctions m_Previous[kTransferKindIdCount];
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
