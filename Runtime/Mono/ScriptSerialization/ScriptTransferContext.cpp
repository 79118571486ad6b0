#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"

#include <cstring>

#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/CacheIO/BlockCacheReader.h"

void RunSerializationCommands(SerializationCommandCursor& cursor, ScriptTransferContext& context)
{
    context.cursor = &cursor;
    while (cursor.current != cursor.end)
    {
        const SerializationCommand& command = *cursor.current;
        ++cursor.current;
        command.function(command, context);
    }
}

void RunSerializationCommandList(const SerializationCommand* commands, size_t count, ScriptingObjectPtr object,
    ScriptingClassPtr klass, void* transfer)
{
    SerializationCommandCursor cursor;
    cursor.begin = commands;
    cursor.current = commands;
    cursor.end = commands + count;
    // The target is filled in place: a copy of one the caller had just written field by field
    // would reload it through the store buffer on every object.
    ScriptTransferContext context;
    context.target.base = object;
    context.target.targetClass = klass;
    context.transfer = transfer;
    RunSerializationCommands(cursor, context);
}

SerializationCommandCursor TakeNestedCommands(const SerializationCommand& command, ScriptTransferContext& context)
{
    SerializationCommandCursor& shared = *context.cursor;
    // A count the list does not hold (never built so) is cut at the list's end.
    const int32_t available = int32_t(shared.end - shared.current);
    const int32_t count = command.nestedCount < 0 ? 0 : (command.nestedCount > available ? available : command.nestedCount);
    SerializationCommandCursor nested;
    nested.begin = shared.current;
    nested.current = shared.current;
    nested.end = shared.current + count;
    shared.current += count;
    return nested;
}

void RunNestedCommands(const SerializationCommandCursor& nested, const ScriptTransferTarget& target,
    const ScriptTransferContext& context)
{
    SerializationCommandCursor cursor = nested;
    cursor.current = cursor.begin;
    ScriptTransferContext inner;
    inner.target = target;
    inner.transfer = context.transfer;
    RunSerializationCommands(cursor, inner);
}

void StoreScriptReference(void* address, ScriptingObjectPtr value)
{
    // Storing the reference a slot holds already changes no edge of the heap: the collector needs
    // no barrier for it (and a read of unchanged data stores mostly such references).
    if (LoadScriptReference(address) == value)
        return;
    GetManagedRuntimeApi().mono_gc_wbarrier_generic_store(address, value);
}

ScriptingObjectPtr NewConstructedScriptObject(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr object = NewScriptingObjectConstructed(klass, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr, true);
    return object;
}

ScriptTransferTarget GetOrCreateFieldObject(const SerializationCommand& command, const ScriptTransferTarget& target, bool store)
{
    ScriptTransferTarget result;
    if (target.base == nullptr)
        return result;
    void* address = GetScriptFieldAddress(target, command.fieldOffset);
    ScriptingObjectPtr object = LoadScriptReference(address);
    if (object == nullptr)
    {
        object = NewConstructedScriptObject(command.fieldClass);
        if (store && object != nullptr)
            StoreScriptReference(address, object);
    }
    result.base = object;
    result.targetClass = object != nullptr ? command.fieldClass : nullptr;
    return result;
}

ScriptTransferTarget GetNestedFieldTarget(const SerializationCommand& command, const ScriptTransferTarget& target)
{
    ScriptTransferTarget result;
    if (target.base == nullptr)
    {
        result.base = command.isValueType ? NewScriptingObject(command.fieldClass) : nullptr;
        result.targetClass = command.fieldClass;
        return result;
    }
    if (command.isValueType)
    {
        result.isObject = 0;
        result.base = target.base;
        result.targetClass = command.fieldClass;
        result.valueOffset = command.fieldOffset + (target.isObject ? 0 : target.valueOffset - kScriptObjectHeaderSize);
        return result;
    }
    return GetOrCreateFieldObject(command, target, true);
}

ScriptTransferTarget GetCollectionElementTarget(ScriptingArrayPtr array, int32_t index, ScriptingClassPtr elementClass,
    int32_t elementSize)
{
    ScriptTransferTarget result;
    result.targetClass = elementClass;
    if (array == nullptr)
        return result;
    if (IsScriptingClassValueType(elementClass))
    {
        result.isObject = 0;
        result.base = reinterpret_cast<ScriptingObjectPtr>(array);
        result.valueOffset = kScriptArrayHeaderSize + index * elementSize;
        return result;
    }
    ScriptingObjectPtr element = GetScriptingArrayElementObject(array, index);
    if (element == nullptr)
    {
        element = NewConstructedScriptObject(elementClass);
        if (element != nullptr)
            SetScriptingArrayElementObject(array, index, element);
    }
    result.base = element;
    return result;
}

ScriptingObjectPtr ScriptReferenceForInstanceID(int32_t instanceID, ScriptingClassPtr fieldClass, uint32_t options)
{
    if (instanceID == 0)
        return nullptr;
    // A behaviour loaded with this one may not have its instance yet; its wrapper is that instance.
    if ((options & kInstanceIDToObjectThreadSafe) == 0)
    {
        if (MonoBehaviour* behaviour = AsMonoBehaviour(FindRegisteredObject(instanceID)))
            behaviour->MakeLoadedInstance();
    }
    ScriptingObjectPtr wrapper = InstanceIDToScriptingObject(instanceID, options);
    if (wrapper == nullptr || fieldClass == nullptr)
        return wrapper;
    return IsScriptingSubclassOf(GetManagedObjectClass(wrapper), fieldClass) ? wrapper : nullptr;
}

void InvokeScriptCallback(const SerializationCommand& command, const ScriptTransferTarget& target)
{
    if (command.method == nullptr || target.base == nullptr)
        return;
    void* self = target.isObject ? static_cast<void*>(target.base)
                                 : static_cast<void*>(reinterpret_cast<char*>(target.base) + target.valueOffset);
    // A boxed struct (a target made without an instance) is called on its value.
    if (target.isObject && target.targetClass != nullptr && IsScriptingClassValueType(target.targetClass))
        self = UnboxScriptingObject(target.base);
    ScriptingObjectPtr exception = nullptr;
    InvokeScriptingMethod(command.method, self, nullptr, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr, true);
}

void RunNestedFieldCommand(const SerializationCommand& command, ScriptTransferContext& context)
{
    const ScriptTransferTarget target = GetNestedFieldTarget(command, context.target);
    const SerializationCommandCursor nested = TakeNestedCommands(command, context);
    RunNestedCommands(nested, target, context);
}

int32_t GetScriptArrayElementSize(ScriptingArrayPtr array, ScriptingClassPtr elementClass)
{
    if (array != nullptr)
        return GetScriptingArrayElementSizeOfArray(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(array)));
    if (elementClass == nullptr)
        return int32_t(sizeof(void*));
    return IsScriptingClassValueType(elementClass) ? GetScriptingArrayElementSize(elementClass) : int32_t(sizeof(void*));
}

void RunNestedCommandsPerElement(const SerializationCommandCursor& nested, ScriptingArrayPtr array, int32_t count,
    ScriptingClassPtr elementClass, const ScriptTransferContext& context, const BlockCacheReader* reader)
{
    if (array == nullptr)
        return;
    const int32_t elementSize = GetScriptArrayElementSize(array, elementClass);
    // Once the data has run out, further elements would only be constructed to read nothing.
    for (int32_t i = 0; i < count && (reader == nullptr || !reader->IsOutOfRange()); ++i)
        RunNestedCommands(nested, GetCollectionElementTarget(array, i, elementClass, elementSize), context);
}

namespace
{
// The fewest bytes a value of a runtime element type takes in the stored form: the width of a
// primitive, the length of a string, and one byte for any other value (whose stored form varies).
size_t MinimumStoredBytesOfKind(int32_t typeKind)
{
    switch (typeKind)
    {
        case 4: // I1
        case 5: // U1
        case 2: // Boolean
            return 1;
        case 3: // Char
        case 6: // I2
        case 7: // U2
            return 2;
        case 8:  // I4
        case 9:  // U4
        case 12: // R4
        case 14: // String: its length
            return 4;
        case 10: // I8
        case 11: // U8
        case 13: // R8
            return 8;
        default:
            return 1;
    }
}

size_t MinimumStoredBytesOf(const SerializationCommand* begin, const SerializationCommand* end)
{
    size_t total = 0;
    for (const SerializationCommand* command = begin; command < end; ++command)
    {
        const int32_t nestedCount = command->nestedCount < 0 ? 0
            : (command->nestedCount > end - command - 1 ? int32_t(end - command - 1) : command->nestedCount);
        if (command->method != nullptr)
            continue; // a callback stores nothing
        if (command->elementFunction != nullptr)
            total += 4; // a collection: at least its count
        else if (nestedCount > 0)
            total += MinimumStoredBytesOf(command + 1, command + 1 + nestedCount);
        else
            total += MinimumStoredBytesOfKind(command->typeKind);
        command += nestedCount;
    }
    return total;
}
}

size_t MinimumStoredElementBytes(const SerializationCommandCursor& nested)
{
    return MinimumStoredBytesOf(nested.begin, nested.end);
}
