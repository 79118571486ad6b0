#pragma once
// The state every command function runs with, and the rules by which a command finds its field.
//
// A target names where a command's field lies: inside a managed object (isObject 1), or inside a
// value stored inline in an object or array (isObject 0, at valueOffset inside base). Field offsets
// count the runtime's 16-byte object header, which an inline value does not have, so an inline
// field lies at base + valueOffset + fieldOffset - 16.
//
// A command that owns nested commands (a nested-class field, a collection of nested classes) first
// moves the shared cursor past them, so that the outer loop does not run them, and then runs them
// itself on the nested target (once, or once per element).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Mono/ScriptSerialization/SerializationCommand.h"

class BlockCacheReader;

/// The managed runtime's object header and array header sizes.
inline constexpr int32_t kScriptObjectHeaderSize = 16;
inline constexpr int32_t kScriptArrayHeaderSize = 32;

struct ScriptTransferTarget
{
    uint8_t isObject = 1;
    /// The object, or the object or array that holds the inline value; null when there is no
    /// instance (as when a type tree is built).
    ScriptingObjectPtr base = nullptr;
    ScriptingClassPtr targetClass = nullptr;
    /// Inline value: its offset inside base; -1 for an object.
    int32_t valueOffset = -1;
};

/// Positions in a command array.
struct SerializationCommandCursor
{
    const SerializationCommand* begin = nullptr;
    const SerializationCommand* current = nullptr;
    const SerializationCommand* end = nullptr;
};

/// What a collection command hands its element function: the managed array (or null) and its
/// count, -1 for none. The element function replaces both when the stored count differs.
struct ScriptCollectionHolder
{
    ScriptingArrayPtr array = nullptr;
    int32_t count = -1;
};

struct ScriptTransferContext
{
    ScriptTransferTarget target;
    SerializationCommandCursor* cursor = nullptr;
    /// The transfer object of the kind (BinaryStreamReadTransfer, TypeTreeBuildTransfer, ...).
    void* transfer = nullptr;
    ScriptCollectionHolder* collection = nullptr;

    template<class Transfer>
    Transfer& GetTransfer() const { return *static_cast<Transfer*>(transfer); }
};

/// Runs the commands from cursor.current to cursor.end with `context` (whose cursor is set to it).
void RunSerializationCommands(SerializationCommandCursor& cursor, ScriptTransferContext& context);
/// Runs every command of a list on an object of `klass` (null for none): the loop of the entry points.
void RunSerializationCommandList(const SerializationCommand* commands, size_t count, ScriptingObjectPtr object,
    ScriptingClassPtr klass, void* transfer);
/// The nested commands of `command` (the `nestedCount` behind it): moves the shared cursor past
/// them and returns a fresh cursor over them.
SerializationCommandCursor TakeNestedCommands(const SerializationCommand& command, ScriptTransferContext& context);
/// Runs a nested cursor (from its begin) on `target` with the transfer of `context`.
void RunNestedCommands(const SerializationCommandCursor& nested, const ScriptTransferTarget& target,
    const ScriptTransferContext& context);

/// The address of a field of the target (null when the target has no base). Inline: every field
/// command of every object asks for it.
inline void* GetScriptFieldAddress(const ScriptTransferTarget& target, int32_t fieldOffset)
{
    if (target.base == nullptr)
        return nullptr;
    char* base = reinterpret_cast<char*>(target.base);
    if (target.isObject)
        return base + fieldOffset;
    return base + target.valueOffset + fieldOffset - kScriptObjectHeaderSize;
}
/// The target of the object a reference-type field holds: a null field gets a new object whose
/// parameterless constructor runs, stored into the field when `store` is set. No base: {1, null, null, -1}.
ScriptTransferTarget GetOrCreateFieldObject(const SerializationCommand& command, const ScriptTransferTarget& target, bool store);
/// The target a nested-class field's commands run on (struct inline, class object, no instance).
ScriptTransferTarget GetNestedFieldTarget(const SerializationCommand& command, const ScriptTransferTarget& target);
/// The target of element `index` of the holder's array whose elements are of `elementClass`: a
/// reference-type element is created (constructor run) and stored when null; a value-type element
/// lies inline at 32 + index * element size.
ScriptTransferTarget GetCollectionElementTarget(ScriptingArrayPtr array, int32_t index, ScriptingClassPtr elementClass,
    int32_t elementSize);

/// Stores a managed reference into a field or slot of the managed heap (with the collector's
/// write barrier); reads one back.
void StoreScriptReference(void* address, ScriptingObjectPtr value);
inline ScriptingObjectPtr LoadScriptReference(const void* address)
{
    ScriptingObjectPtr value;
    std::memcpy(&value, address, sizeof(value));
    return value;
}
/// A new object of `klass` with its parameterless constructor run (an exception is logged), or null.
ScriptingObjectPtr NewConstructedScriptObject(ScriptingClassPtr klass);

/// The wrapper to store for a stored reference: null for 0, for a missing object, and for an
/// object whose class is neither the field's class nor derived from it (only corrupt or
/// mismatched data carries one).
ScriptingObjectPtr ScriptReferenceForInstanceID(int32_t instanceID, ScriptingClassPtr fieldClass, uint32_t options);
/// Calls a callback command's method on the target (its object, or the inline struct); an
/// exception is logged and the run goes on.
void InvokeScriptCallback(const SerializationCommand& command, const ScriptTransferTarget& target);
/// A nested-class field: takes the nested commands and runs them on the field's nested target.
void RunNestedFieldCommand(const SerializationCommand& command, ScriptTransferContext& context);
/// Runs the nested commands once per element 0 to count - 1 of `array` (elements of `elementClass`);
/// a read passes its reader, and the elements stop as soon as it is out of range.
void RunNestedCommandsPerElement(const SerializationCommandCursor& nested, ScriptingArrayPtr array, int32_t count,
    ScriptingClassPtr elementClass, const ScriptTransferContext& context, const BlockCacheReader* reader = nullptr);
/// The fewest stored bytes one element run by `nested` can take, so that a stored count the data
/// cannot hold is refused before an array of that many elements is made. 0 for elements that store
/// nothing (a class without serialized fields): the reader bounds their count by its fixed cap
/// instead (BlockCacheReader::CheckStoredCount).
size_t MinimumStoredElementBytes(const SerializationCommandCursor& nested);
/// The byte size of one element of an existing array, or of a new array of `elementClass`.
int32_t GetScriptArrayElementSize(ScriptingArrayPtr array, ScriptingClassPtr elementClass);
