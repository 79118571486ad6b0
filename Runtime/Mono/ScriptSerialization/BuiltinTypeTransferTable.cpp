/*
 * Collects the transfer functions supplied for each kind and row, and builds from them the tables
 * that are later looked up by id. The setters only store into static arrays;
 * FillBuiltinTypeTransferTable copies those functions into a table together with the managed
 * classes, so a function supplied after a build has no effect until the next one. Classes are
 * resolved during the fill, which means the scripting classes and the GUI style provider must be
 * in place first. The registry owns the built tables until they are cleared or a later build
 * replaces them.
 */
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
// Constant-initialised, so the static registrations of the kinds' files may fill them in any order.
BuiltinRowFunctions g_BuiltinRowFunctions[kTransferKindIdCount][kBuiltinTypeRowCount + 1];
BuiltinKindFunctions g_BuiltinKindFunctions[kTransferKindIdCount];
// While this is null the GUI style row is left out of the tables entirely, not added with a null
// class.
ScriptingClassPtr (*g_GUIStyleClassProvider)() = nullptr;

// A pointer, so that lookups made before the first registration see null and report no tables
// without allocating anything.
dynamic_array<BuiltinTypeTransferTable*>* g_TableRegistry = nullptr;

dynamic_array<BuiltinTypeTransferTable*>& TableRegistry()
{
    if (g_TableRegistry == nullptr)
    {
        void* memory = AllocateMemory(sizeof(dynamic_array<BuiltinTypeTransferTable*>), 16, kMemSerialization);
        g_TableRegistry = new (memory) dynamic_array<BuiltinTypeTransferTable*>(kMemDynamicArray);
    }
    return *g_TableRegistry;
}

// Rows count from 1, so slot 0 of the row arrays stays unused and the last row, 32, needs the
// extra slot in their size of kBuiltinTypeRowCount + 1.
bool IsValidRow(TransferKindId kind, BuiltinTypeRow row)
{
    return kind < kTransferKindIdCount && row >= kRowInt32 && row <= kBuiltinTypeRowCount;
}

// The engine classes of rows 5 to 26, by name in the core module's image.
const char* const kEngineRowClassNames[kBuiltinTypeRowCount + 1] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, "Vector3", "Vector3Int", "Vector2", "Vector2Int", "Quaternion",
    "Color", "Bounds", "BoundsInt", nullptr, nullptr, nullptr, nullptr, "Vector4", "Rect", "RectInt", "Matrix4x4",
    "Color32", "LayerMask", "PropertyName", "AnimationCurve", "Gradient", "RectOffset", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr,
};
}

// An invalid kind or row is ignored silently. A valid call replaces all three functions of the
// row, including those passed as null.
void SetBuiltinRowFunctions(TransferKindId kind, BuiltinTypeRow row, const BuiltinRowFunctions& functions)
{
    if (IsValidRow(kind, row))
        g_BuiltinRowFunctions[kind][row] = functions;
}

const BuiltinRowFunctions& GetBuiltinRowFunctions(TransferKindId kind, BuiltinTypeRow row)
{
    // Static, because the function returns a reference that must outlive the call. Invalid keys
    // thus read as a row with no functions.
    static const BuiltinRowFunctions kNone;
    return IsValidRow(kind, row) ? g_BuiltinRowFunctions[kind][row] : kNone;
}

void SetBuiltinKindFunctions(TransferKindId kind, const BuiltinKindFunctions& functions)
{
    if (kind < kTransferKindIdCount)
        g_BuiltinKindFunctions[kind] = functions;
}

const BuiltinKindFunctions& GetBuiltinKindFunctions(TransferKindId kind)
{
    static const BuiltinKindFunctions kNone;
    return kind < kTransferKindIdCount ? g_BuiltinKindFunctions[kind] : kNone;
}

void SetBuiltinGUIStyleClassProvider(ScriptingClassPtr (*provider)())
{
    g_GUIStyleClassProvider = provider;
}

// Does not free a table it replaces; the caller has to do that, as BuildBuiltinTypeTransferTables
// does. Growth fills the new slots with null, so ids may be registered in any order and with gaps.
void RegisterBuiltinTypeTransferTable(uint8_t id, BuiltinTypeTransferTable* table)
{
    dynamic_array<BuiltinTypeTransferTable*>& registry = TableRegistry();
    if (id >= registry.size())
        registry.resize_initialized(size_t(id) + 1, nullptr);
    registry[id] = table;
}

BuiltinTypeTransferTable* GetBuiltinTypeTransferTable(uint8_t id)
{
    if (g_TableRegistry == nullptr || id >= g_TableRegistry->size())
        return nullptr;
    return (*g_TableRegistry)[id];
}

// This is the highest registered id plus one, not the number of tables: ids 1, 2, 3, 5, 6 and 7
// give 8, with slots 0 and 4 null.
size_t GetBuiltinTypeTransferTableRegistrySize()
{
    return g_TableRegistry != nullptr ? g_TableRegistry->size() : 0;
}

void ClearBuiltinTypeTransferTables()
{
    if (g_TableRegistry == nullptr)
        return;
    for (BuiltinTypeTransferTable*& table : *g_TableRegistry)
    {
        if (table == nullptr)
            continue;
        // Tables are destroyed by hand and returned to kMemSerialization, so a registered table
        // must have been created by placement new in memory from that label.
        table->~BuiltinTypeTransferTable();
        FreeMemory(table, kMemSerialization);
        table = nullptr;
    }
    // Only the element storage is released. The array object stays, and a later registration grows
    // it again from size 0.
    g_TableRegistry->clear();
    g_TableRegistry->shrink_to_fit();
}

ScriptingClassPtr GetBuiltinRowClass(BuiltinTypeRow row)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    switch (row)
    {
    case kRowInt32: return common.int32;
    case kRowBoolean: return common.boolean;
    case kRowSingle: return common.single;
    case kRowString: return common.string;
    case kRowByte: return common.byte;
    case kRowInt16: return common.int16;
    case kRowInt64: return common.int64;
    case kRowChar: return common.character;
    case kRowSByte: return common.sByte;
    case kRowUInt16: return common.uInt16;
    case kRowUInt32: return common.uInt32;
    case kRowUInt64: return common.uInt64;
    case kRowDouble: return common.doubleClass;
    case kRowGUIStyle: return g_GUIStyleClassProvider != nullptr ? g_GUIStyleClassProvider() : nullptr;
    default: break;
    }
    // The range test must come before the name lookup, which indexes by row. Rows with neither a
    // case above nor a name end here with null.
    if (row < kRowInt32 || row > kBuiltinTypeRowCount || kEngineRowClassNames[row] == nullptr || common.engineImage == nullptr)
        return nullptr;
    return GetScriptingClassFromName(common.engineImage, "QueltEngine", kEngineRowClassNames[row]);
}

namespace
{
// Limits fixed-size buffers to the primitive rows: for the others the fill stores null even if a
// function was supplied.
bool RowHasFixedBuffer(BuiltinTypeRow row)
{
    switch (row)
    {
    case kRowInt32: case kRowBoolean: case kRowSingle: case kRowByte: case kRowInt16: case kRowInt64: case kRowChar:
    case kRowSByte: case kRowUInt16: case kRowUInt32: case kRowUInt64: case kRowDouble: return true;
    default: return false;
    }
}

// Boolean and char rows use the same value procedures as other integer rows, so these flags in
// their entries are what tells them apart.
uint32_t RowMetaFlags(BuiltinTypeRow row)
{
    if (row == kRowBoolean)
        return 0x100;
    if (row == kRowChar)
        return 0x2000000;
    return 0;
}
}

void FillBuiltinTypeTransferTable(TransferKindId kind, BuiltinTypeTransferTable& table)
{
    // Emptying first lets a table be filled again without doubling its rows.
    table.entries.clear();
    table.entries.shrink_to_fit();
    const bool hasGUIStyle = g_GUIStyleClassProvider != nullptr;
    // The optional row is the last one, so leaving it out shifts no other: the table has 31
    // entries without the provider and 32 with it.
    const int32_t lastRow = hasGUIStyle ? kRowGUIStyle : kRowDouble;
    for (int32_t row = kRowInt32; row <= lastRow; ++row)
    {
        const BuiltinTypeRow typeRow = BuiltinTypeRow(row);
        const BuiltinRowFunctions& functions = GetBuiltinRowFunctions(kind, typeRow);
        BuiltinTypeTransferEntry entry;
        entry.managedClass = GetBuiltinRowClass(typeRow);
        entry.transferField = functions.transferField;
        entry.transferCollection = functions.transferCollection;
        entry.transferFixedBuffer = RowHasFixedBuffer(typeRow) ? functions.transferFixedBuffer : nullptr;
        entry.metaFlags = RowMetaFlags(typeRow);
        entry.mayHoldReferences = typeRow == kRowGUIStyle ? 1 : 0;
        // Added even when the class or the functions are null, since a skipped row would break the
        // rule that row - 1 is the index. kRowVector3 is 5 and must land in entries[4].
        table.AddEntry(entry);
    }
    const BuiltinKindFunctions& kindFunctions = GetBuiltinKindFunctions(kind);
    table.transferCallbacks = kindFunctions.transferCallbacks;
    table.transferCollectionField = kindFunctions.transferCollectionField;
    // Reset before filling so that nothing from an earlier fill survives; managedClass stays null
    // here.
    table.nestedClassEntry = BuiltinTypeTransferEntry{};
    table.nestedClassEntry.transferField = kindFunctions.nestedField;
    table.nestedClassEntry.transferCollection = kindFunctions.nestedCollection;
    table.objectReferenceEntry = BuiltinTypeTransferEntry{};
    table.objectReferenceEntry.managedClass = GetCoreScriptingClasses().Class(kCoreRowObject);
    table.objectReferenceEntry.transferField = kindFunctions.referenceField;
    table.objectReferenceEntry.transferCollection = kindFunctions.referenceCollection;
    table.objectReferenceEntry.mayHoldReferences = 1;
}

void BuildBuiltinTypeTransferTables()
{
    // The registry grows to 8 slots when id 7 is registered, so the type-checked read, id 5, then
    // fits without growth.
    static const TransferKindId kOrder[] = {kTransferKindBinaryRead, kTransferKindSwappedBinaryRead,
        kTransferKindBinaryWrite, kTransferKindTypeTreeBuild, kTransferKindReferenceRemap, kTransferKindTypeCheckedRead};
    for (TransferKindId kind : kOrder)
    {
        void* memory = AllocateMemory(sizeof(BuiltinTypeTransferTable), 16, kMemSerialization);
        BuiltinTypeTransferTable* table = new (memory) BuiltinTypeTransferTable();
        // The new table is complete before the old one is freed. Between that free and the
        // registration below, the slot still points to the freed table, so no lookup of this id
        // may come in between.
        FillBuiltinTypeTransferTable(kind, *table);
        // A table already under the id (a build without a clear) is replaced and freed.
        if (BuiltinTypeTransferTable* previous = GetBuiltinTypeTransferTable(kind))
        {
            previous->~BuiltinTypeTransferTable();
            FreeMemory(previous, kMemSerialization);
        }
        RegisterBuiltinTypeTransferTable(kind, table);
    }
}
