#pragma once
// The script-field command functions of an engine-backed value row under every transfer kind: a
// managed object whose first field holds the address of the engine value it wraps, stored as that
// engine value's own field list. Reads fill a temporary and assign it to the value behind the
// field's object, made with its constructor when the field is null, so an existing object keeps its
// identity; collections go through a temporary vector of engine values. A module whose value class
// lives above the scripting layer registers its row with RegisterEngineValueRow before the tables
// are built.
#include <cstdint>
#include <vector>

#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/FieldTypes/VectorTransfer.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace EngineBackedValues
{
/// The whole value; a type with caches to reset specialises it.
template<class Native>
void AssignEngineValue(Native& to, const Native& from)
{
    to = from;
}

template<class Native>
Native* EngineValueOf(ScriptingObjectPtr object)
{
    return object != nullptr ? static_cast<Native*>(GetWrapperNativePointer(object)) : nullptr;
}

// A new managed object of the class with its constructor run, which makes its engine value. A
// constructor that failed leaves an object without one.
inline ScriptingObjectPtr NewEngineBackedObject(ScriptingClassPtr klass)
{
    ScriptingObjectPtr exception = nullptr;
    return klass != nullptr ? NewScriptingObjectConstructed(klass, &exception) : nullptr;
}

// The value goes behind the field's object (a new one for a null field), which the field then holds.
template<class Native>
void StoreIntoField(const SerializationCommand& command, const ScriptTransferContext& context, const Native& value)
{
    void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    if (field == nullptr)
        return;
    ScriptingObjectPtr object = LoadScriptReference(field);
    if (object == nullptr)
        object = NewEngineBackedObject(command.fieldClass);
    Native* native = EngineValueOf<Native>(object);
    if (native == nullptr)
        return;
    AssignEngineValue(*native, value);
    StoreScriptReference(field, object);
}

// The holder gets an array of the values' length (its own when the length matches); every null
// slot gets a new object, and value i goes behind slot i's object.
template<class Native>
void StoreIntoHolder(const SerializationCommand& command, const ScriptTransferContext& context, const std::vector<Native>& values)
{
    ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = int32_t(values.size());
    if (holder.count != count || holder.array == nullptr)
    {
        holder.array = NewScriptingArray(command.valueClass, int(sizeof(void*)), uint32_t(count));
        holder.count = holder.array != nullptr ? count : -1;
    }
    if (holder.array == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = GetScriptingArrayElementObject(holder.array, i);
        if (element == nullptr)
        {
            element = NewEngineBackedObject(command.valueClass);
            SetScriptingArrayElementObject(holder.array, i, element);
        }
        if (Native* native = EngineValueOf<Native>(element))
            AssignEngineValue(*native, values[size_t(i)]);
    }
}

// The holder's elements as engine values; a null element (or one without a value) is the default.
template<class Native>
std::vector<Native> ValuesOfHolder(const ScriptTransferContext& context)
{
    const ScriptCollectionHolder& holder = *context.collection;
    const int32_t count = holder.array != nullptr && holder.count > 0 ? holder.count : 0;
    std::vector<Native> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        if (const Native* native = EngineValueOf<Native>(GetScriptingArrayElementObject(holder.array, i)))
            values[size_t(i)] = *native;
    }
    return values;
}

// --- The binary reads and the type-checked read ----------------------------------------------------

// Corrupt data (a key count the bytes cannot hold) leaves the field as it was.
template<class Transfer, class Native>
void ReadEngineValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    Native value;
    transfer.Transfer(value, command.fieldName);
    if (transfer.GetCache().IsOutOfRange())
        return;
    StoreIntoField(command, context, value);
}

template<class Transfer, class Native>
void ReadEngineValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    Transfer& transfer = context.GetTransfer<Transfer>();
    std::vector<Native> values;
    transfer.TransferSTLStyleArray(values);
    if (transfer.GetCache().IsOutOfRange())
        return;
    StoreIntoHolder(command, context, values);
}

// Data stored under another tree is read by name; an absent field creates and replaces nothing.
template<class Native>
void ReadCheckedEngineValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeCheckedReadTransfer& transfer = context.GetTransfer<TypeCheckedReadTransfer>();
    Native value;
    transfer.Transfer(value, command.fieldName);
    if (transfer.DidReadLastField())
        StoreIntoField(command, context, value);
}

template<class Native>
void ReadCheckedEngineValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    TypeCheckedReadTransfer& transfer = context.GetTransfer<TypeCheckedReadTransfer>();
    if (transfer.BeginField(command.fieldName, "vector", nullptr, true) == kTypeCheckedFieldAbsent)
        return;
    std::vector<Native> values;
    transfer.TransferSTLStyleArray(values);
    transfer.EndField();
    StoreIntoHolder(command, context, values);
}

// --- The binary write ------------------------------------------------------------------------------

// A null field is written as the value its class's constructor makes, and stays null.
template<class Native>
void WriteEngineValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    const void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    Native fallback;
    Native* native = field != nullptr ? EngineValueOf<Native>(LoadScriptReference(field)) : nullptr;
    context.GetTransfer<BinaryStreamWriteTransfer>().Transfer(native != nullptr ? *native : fallback, command.fieldName);
}

template<class Native>
void WriteEngineValueCollection(const SerializationCommand& /*command*/, ScriptTransferContext& context)
{
    std::vector<Native> values = ValuesOfHolder<Native>(context);
    context.GetTransfer<BinaryStreamWriteTransfer>().TransferSTLStyleArray(values);
}

// --- The type-tree build ---------------------------------------------------------------------------

// The node describes a temporary: the value lies outside the object.
template<class Native>
void DescribeEngineValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    Native local;
    context.GetTransfer<TypeTreeBuildTransfer>().Transfer(local, command.fieldName, command.metaFlags);
}

template<class Native>
void DescribeEngineValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    std::vector<Native> local;
    context.GetTransfer<TypeTreeBuildTransfer>().Transfer(local, command.fieldName, command.metaFlags);
}

// --- The reference remap of values that hold no references ----------------------------------------

// The value is copied out of the field's object and back (a null field gets a new object).
template<class Native>
void RemapEngineValueField(const SerializationCommand& command, ScriptTransferContext& context)
{
    const void* field = GetScriptFieldAddress(context.target, command.fieldOffset);
    Native value;
    if (const Native* native = field != nullptr ? EngineValueOf<Native>(LoadScriptReference(field)) : nullptr)
        value = *native;
    StoreIntoField(command, context, value);
}

template<class Native>
void RemapEngineValueCollection(const SerializationCommand& command, ScriptTransferContext& context)
{
    StoreIntoHolder(command, context, ValuesOfHolder<Native>(context));
}

/// Supplies the row's functions to every kind's table. The reference remap copies the value out and
/// back unless `remapField` and `remapCollection` are given (a value that holds references).
template<class Native>
void RegisterEngineValueRow(BuiltinTypeRow row, SerializationCommandFunction remapField = nullptr,
    SerializationCommandFunction remapCollection = nullptr)
{
    SetBuiltinRowFunctions(kTransferKindBinaryRead, row,
        {&ReadEngineValueField<BinaryStreamReadTransfer, Native>,
            &ReadEngineValueCollection<BinaryStreamReadTransfer, Native>, nullptr});
    SetBuiltinRowFunctions(kTransferKindSwappedBinaryRead, row,
        {&ReadEngineValueField<SwappedBinaryStreamReadTransfer, Native>,
            &ReadEngineValueCollection<SwappedBinaryStreamReadTransfer, Native>, nullptr});
    SetBuiltinRowFunctions(kTransferKindBinaryWrite, row,
        {&WriteEngineValueField<Native>, &WriteEngineValueCollection<Native>, nullptr});
    SetBuiltinRowFunctions(kTransferKindTypeCheckedRead, row,
        {&ReadCheckedEngineValueField<Native>, &ReadCheckedEngineValueCollection<Native>, nullptr});
    SetBuiltinRowFunctions(kTransferKindTypeTreeBuild, row,
        {&DescribeEngineValueField<Native>, &DescribeEngineValueCollection<Native>, nullptr});
    SetBuiltinRowFunctions(kTransferKindReferenceRemap, row,
        {remapField != nullptr ? remapField : &RemapEngineValueField<Native>,
            remapCollection != nullptr ? remapCollection : &RemapEngineValueCollection<Native>, nullptr});
}
} // namespace EngineBackedValues
