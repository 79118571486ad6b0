#pragma once
// Per transfer kind, the functions of the script-field values the engine knows: one row per
// builtin managed class (primitives, strings, engine value types, four engine-backed classes), and
// the functions of what is not a builtin value (serialization callbacks, arrays and lists, nested
// serializable classes, engine-object references). Commands copy the functions out of the tables.
//
// The rows are the same, in the same order, in every table; each kind supplies their functions
// through SetBuiltinRowFunctions (from a static initializer of the file that defines them, so they
// are in place before the first table is filled). A row whose functions are not supplied keeps
// null functions and so never becomes a command.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptSerialization/SerializationCommand.h"

/// The builtin rows, in table order (row - 1 is the index into `entries`).
enum BuiltinTypeRow : int32_t
{
    kRowInt32 = 1,
    kRowBoolean,
    kRowSingle,
    kRowString,
    kRowVector3,
    kRowVector3Int,
    kRowVector2,
    kRowVector2Int,
    kRowQuaternion,
    kRowColor,
    kRowBounds,
    kRowBoundsInt,
    kRowByte,
    kRowInt16,
    kRowInt64,
    kRowChar,
    kRowVector4,
    kRowRect,
    kRowRectInt,
    kRowMatrix4x4,
    kRowColor32,
    kRowLayerMask,
    kRowPropertyName,
    kRowAnimationCurve,
    kRowGradient,
    kRowRectOffset,
    kRowSByte,
    kRowUInt16,
    kRowUInt32,
    kRowUInt64,
    kRowDouble,
    kRowGUIStyle,
    kBuiltinTypeRowCount = kRowGUIStyle,
};

struct BuiltinTypeTransferEntry
{
    ScriptingClassPtr managedClass = nullptr;
    SerializationCommandFunction transferField = nullptr;
    SerializationCommandFunction transferCollection = nullptr;
    /// Only the primitive rows have one.
    SerializationCommandFunction transferFixedBuffer = nullptr;
    uint32_t metaFlags = 0;
    /// 1 when a value can hold an engine-object reference (kept in references-only lists).
    uint8_t mayHoldReferences = 0;
};

struct BuiltinTypeTransferTable
{
    dynamic_array<BuiltinTypeTransferEntry> entries{kMemSerialization};
    /// The commands of "OnBeforeSerialize" and "OnAfterDeserialize".
    SerializationCommandFunction transferCallbacks = nullptr;
    /// Every array or list field: prepares the holder and calls the command's element function.
    SerializationCommandFunction transferCollectionField = nullptr;
    /// Nested serializable classes (no class; never matched by a lookup).
    BuiltinTypeTransferEntry nestedClassEntry;
    /// Classes derived from QueltEngine.Object (class Object; never matched by a lookup).
    BuiltinTypeTransferEntry objectReferenceEntry;

    /// Appends a row.
    void AddEntry(const BuiltinTypeTransferEntry& entry) { entries.push_back(entry); }
};

/// The three functions of one row under one kind.
struct BuiltinRowFunctions
{
    SerializationCommandFunction transferField = nullptr;
    SerializationCommandFunction transferCollection = nullptr;
    SerializationCommandFunction transferFixedBuffer = nullptr;
};

/// The non-row functions of one kind: callbacks, collections, nested classes, references.
struct BuiltinKindFunctions
{
    SerializationCommandFunction transferCallbacks = nullptr;
    SerializationCommandFunction transferCollectionField = nullptr;
    SerializationCommandFunction nestedField = nullptr;
    SerializationCommandFunction nestedCollection = nullptr;
    SerializationCommandFunction referenceField = nullptr;
    SerializationCommandFunction referenceCollection = nullptr;
};

/// Supplies the functions of `row` under `kind`; takes effect at the next table build.
void SetBuiltinRowFunctions(TransferKindId kind, BuiltinTypeRow row, const BuiltinRowFunctions& functions);
const BuiltinRowFunctions& GetBuiltinRowFunctions(TransferKindId kind, BuiltinTypeRow row);
/// Supplies the non-row functions of `kind`.
void SetBuiltinKindFunctions(TransferKindId kind, const BuiltinKindFunctions& functions);
const BuiltinKindFunctions& GetBuiltinKindFunctions(TransferKindId kind);

/// Registers a row's functions from a static initializer: `static BuiltinRowRegistration r(...);`
struct BuiltinRowRegistration
{
    BuiltinRowRegistration(TransferKindId kind, BuiltinTypeRow row, const BuiltinRowFunctions& functions)
    {
        SetBuiltinRowFunctions(kind, row, functions);
    }
};

/// Stores `table` under `id` (growing the registry), replacing what was there.
void RegisterBuiltinTypeTransferTable(uint8_t id, BuiltinTypeTransferTable* table);
/// The table under `id`, or null.
BuiltinTypeTransferTable* GetBuiltinTypeTransferTable(uint8_t id);
/// The registry's size (ids 0 to size - 1 may hold tables).
size_t GetBuiltinTypeTransferTableRegistrySize();
/// Frees every table and the registry's storage.
void ClearBuiltinTypeTransferTables();
/// Creates, fills and registers the six tables (ids 1, 2, 3, 6, 7, 5) from the loaded assemblies.
void BuildBuiltinTypeTransferTables();
/// Replaces the rows of `table` with the 31 (32 with the GUI style class) rows of `kind`.
void FillBuiltinTypeTransferTable(TransferKindId kind, BuiltinTypeTransferTable& table);
/// The managed class of a row in the loaded assemblies, or null.
ScriptingClassPtr GetBuiltinRowClass(BuiltinTypeRow row);
/// The GUI style class, supplied by the immediate-mode GUI module when it is present.
void SetBuiltinGUIStyleClassProvider(ScriptingClassPtr (*provider)());
