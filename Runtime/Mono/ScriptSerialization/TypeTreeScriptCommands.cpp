// The type-tree build's functions of what is not a builtin value. A reference is a node
// "PPtr<$Class>" with "m_FileID" and "m_PathID"; a nested class a node typed by its class name
// holding its commands' nodes; a collection a node with an "Array" child whose "data" element
// describes one element. The type names are built to their full length: a long class name is
// never cut.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ManagedCollectionField.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
core::string ScriptReferenceTypeName(ScriptingClassPtr klass)
{
    core::string name("PPtr<$");
    name += klass != nullptr ? GetScriptingClassName(klass) : "";
    name += ">";
    return name;
}

// A type tree describes the layout only: it calls no serialization callback.
void DescribeScriptCallbackCommand(const SerializationCommand&, ScriptTransferContext&)
{
}

void DescribeScriptCollectionFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    RunScriptCollectionField(command, context, ScriptCollectionMode::kDescribe);
}

void DescribeScriptNestedFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    const ScriptTransferTarget target = GetNestedFieldTarget(command, context.target);
    // An inline struct is recorded where it lies; a class object lies elsewhere on the heap.
    const void* data = command.isValueType ? GetScriptFieldAddress(context.target, command.fieldOffset) : nullptr;
    int32_t local = 0;
    transfer.BeginField(command.fieldName, command.typeName, data != nullptr ? data : &local, command.metaFlags);
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    RunNestedCommands(nested, target, context);
    transfer.EndField();
}

void DescribeScriptNestedCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    int32_t local = 0;
    int32_t count = 0;
    transfer.BeginField(command.fieldName, command.elementTypeName != nullptr ? command.elementTypeName : "Generic Mono",
        &local, command.metaFlags);
    transfer.BeginArray("Array", "Array", &count, 0);
    const char* elementName = command.valueClass != nullptr ? GetScriptingClassName(command.valueClass) : "Generic Mono";
    ScriptTransferTarget element;
    element.targetClass = command.valueClass;
    transfer.BeginField("data", elementName, &local, 0);
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    RunNestedCommands(nested, element, context);
    transfer.EndField();
    transfer.EndArray();
    transfer.EndField();
}

void DescribeScriptReference(TypeTreeBuildTransfer& transfer, const char* name, const core::string& typeName, uint32_t metaFlags)
{
    int32_t instanceID = 0;
    transfer.BeginField(name, typeName.c_str(), &instanceID, metaFlags);
    transfer.TransferObjectReference(instanceID);
    transfer.EndField();
}

void DescribeScriptReferenceFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    DescribeScriptReference(context.GetTransfer<TypeTreeBuildTransfer>(), command.fieldName,
        ScriptReferenceTypeName(command.valueClass), command.metaFlags);
}

void DescribeScriptReferenceCollectionCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    int32_t local = 0;
    int32_t count = 0;
    transfer.BeginField(command.fieldName, "vector", &local, command.metaFlags);
    transfer.BeginArray("Array", "Array", &count, 0);
    DescribeScriptReference(transfer, "data", ScriptReferenceTypeName(command.valueClass), 0);
    transfer.EndArray();
    transfer.Align();
    transfer.EndField();
}

const bool g_TypeTreeCommandsRegistered = [] {
    BuiltinKindFunctions functions;
    functions.transferCallbacks = &DescribeScriptCallbackCommand;
    functions.transferCollectionField = &DescribeScriptCollectionFieldCommand;
    functions.nestedField = &DescribeScriptNestedFieldCommand;
    functions.nestedCollection = &DescribeScriptNestedCollectionCommand;
    functions.referenceField = &DescribeScriptReferenceFieldCommand;
    functions.referenceCollection = &DescribeScriptReferenceCollectionCommand;
    SetBuiltinKindFunctions(kTransferKindTypeTreeBuild, functions);
    return true;
}();
}
