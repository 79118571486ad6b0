#include "Runtime/Mono/ScriptSerialization/Tests/ScriptFieldTestSupport.h"

#include <cstring>

#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
void TestReadInt32Field(const SerializationCommand& command, ScriptTransferContext& context)
{
    int32_t value = 0;
    context.GetTransfer<BinaryStreamReadTransfer>().TransferBasicData(value);
    if (void* address = GetScriptFieldAddress(context.target, command.fieldOffset))
        std::memcpy(address, &value, sizeof(value));
}

void TestWriteInt32Field(const SerializationCommand& command, ScriptTransferContext& context)
{
    int32_t value = 0;
    if (const void* address = GetScriptFieldAddress(context.target, command.fieldOffset))
        std::memcpy(&value, address, sizeof(value));
    context.GetTransfer<BinaryStreamWriteTransfer>().TransferBasicData(value);
}

void TestDescribeInt32Field(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    int32_t local = 0;
    void* address = GetScriptFieldAddress(context.target, command.fieldOffset);
    transfer.Transfer(address != nullptr ? *static_cast<int32_t*>(address) : local, command.fieldName, command.metaFlags);
}

void TestReadInt32Collection(const SerializationCommand& command, ScriptTransferContext& context)
{
    BinaryStreamReadTransfer& transfer = context.GetTransfer<BinaryStreamReadTransfer>();
    int32_t count = 0;
    transfer.TransferBasicData(count);
    if (!transfer.GetCache().CheckStoredCount(count, 4))
        return;
    ScriptCollectionHolder& holder = *context.collection;
    if (holder.count != count || holder.array == nullptr)
    {
        holder.array = NewScriptingArray(command.valueClass, 4, uint32_t(count));
        holder.count = count;
    }
    for (int32_t i = 0; i < count; ++i)
        transfer.TransferBasicData(*static_cast<int32_t*>(GetScriptingArrayElementPtr(holder.array, i, 4)));
    transfer.Align();
}

void TestWriteInt32Collection(const SerializationCommand& command, ScriptTransferContext& context)
{
    BinaryStreamWriteTransfer& transfer = context.GetTransfer<BinaryStreamWriteTransfer>();
    const ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = holder.array != nullptr && holder.count > 0 ? holder.count : 0;
    transfer.TransferBasicData(count);
    for (int32_t i = 0; i < count; ++i)
        transfer.TransferBasicData(*static_cast<int32_t*>(GetScriptingArrayElementPtr(holder.array, i, 4)));
    transfer.Align();
}

void TestDescribeInt32Collection(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeTreeBuildTransfer& transfer = context.GetTransfer<TypeTreeBuildTransfer>();
    int32_t local = 0;
    int32_t count = 0;
    transfer.BeginField(command.fieldName, "vector", &local, command.metaFlags);
    transfer.BeginArray("Array", "Array", &count, 0);
    transfer.Transfer(local, "data");
    transfer.EndArray();
    transfer.Align();
    transfer.EndField();
}

void TestRemapNothing(const SerializationCommand&, ScriptTransferContext&) {}

struct TestRow
{
    TransferKindId kind;
    BuiltinRowFunctions functions;
};

const TestRow kTestInt32Rows[] = {
    {kTransferKindBinaryRead, {&TestReadInt32Field, &TestReadInt32Collection, nullptr}},
    {kTransferKindBinaryWrite, {&TestWriteInt32Field, &TestWriteInt32Collection, nullptr}},
    {kTransferKindTypeTreeBuild, {&TestDescribeInt32Field, &TestDescribeInt32Collection, nullptr}},
    {kTransferKindReferenceRemap, {&TestRemapNothing, &TestRemapNothing, nullptr}},
};
}

ScriptFieldTestRows::ScriptFieldTestRows()
{
    for (const TestRow& row : kTestInt32Rows)
    {
        m_Previous[row.kind] = GetBuiltinRowFunctions(row.kind, kRowInt32);
        if (m_Previous[row.kind].transferField == nullptr)
            SetBuiltinRowFunctions(row.kind, kRowInt32, row.functions);
    }
    ClearBuiltinTypeTransferTables();
    BuildBuiltinTypeTransferTables();
}

ScriptFieldTestRows::~ScriptFieldTestRows()
{
    for (const TestRow& row : kTestInt32Rows)
        SetBuiltinRowFunctions(row.kind, kRowInt32, m_Previous[row.kind]);
    ClearBuiltinTypeTransferTables();
    BuildBuiltinTypeTransferTables();
}

std::vector<std::string> ScriptCommandFieldNames(ScriptingClassPtr klass, SerializationCommandKey key)
{
    SerializationCommandList list;
    BuildSerializationCommandList(key, klass, list);
    std::vector<std::string> names;
    std::vector<int32_t> open;
    for (const SerializationCommand& command : list.commands)
    {
        while (!open.empty() && open.back() == 0)
            open.pop_back();
        while (!open.empty() && open.front() == 0)
            open.erase(open.begin());
        std::string name(open.size() * 2, ' ');
        // A nested count covers every command below it, however deep.
        for (int32_t& left : open)
            --left;
        if (command.isBeforeSerialize)
            name += "<before>";
        else if (command.isAfterDeserialize)
            name += "<after>";
        else
            name += command.fieldName;
        names.push_back(name);
        if (command.nestedCount > 0)
            open.push_back(command.nestedCount);
    }
    return names;
}
