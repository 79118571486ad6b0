#pragma once
// The accessor of an array or list field of a script object. An array field is read and written
// where it lies; a "List`1" field is reached through the list object, whose backing array, count
// and version members are found by name ("_items", "_size", "_version"), never at fixed offsets.
#include <cstdint>

#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"

class ManagedCollectionField
{
public:
    enum Mode : uint8_t
    {
        kArray,
        kList,
    };

    /// Array mode for an array field, list mode for a list field; a missing list is created (its
    /// constructor run) but not stored until SetArray. False when the field is neither, or a list
    /// class lacks one of its members. `target` must outlive the accessor.
    bool Init(const SerializationCommand& command, const ScriptTransferTarget& target);
    /// The array and its length (array mode) or the list's count (list mode); {null, -1} for none.
    ScriptCollectionHolder GetArray() const;
    /// Writes the holder's array back (and for a list its count, a new version, and the list
    /// object into its field).
    void SetArray(const ScriptCollectionHolder& holder);
    Mode GetMode() const { return m_Mode; }

private:
    Mode m_Mode = kArray;
    /// Array mode: the field and its container; list mode: the list field and its container. The
    /// container is the caller's target, held by pointer (it outlives the accessor): a copy would
    /// reload the target just written field by field, through the store buffer, on every object.
    int32_t m_FieldOffset = 0;
    const ScriptTransferTarget* m_Container = nullptr;
    /// List mode: the list object and the offsets of its members inside it.
    ScriptingObjectPtr m_List = nullptr;
    int32_t m_ItemsOffset = -1;
    int32_t m_SizeOffset = -1;
    int32_t m_VersionOffset = -1;
};

/// Finds the list members of every list-field command of a built list once, so that no read of an
/// object looks them up by name.
void ResolveScriptListMembers(dynamic_array<SerializationCommand>& commands);

/// The element class of a list class's backing array, or null when `listClass` is not a "List`1".
ScriptingClassPtr GetScriptListElementClass(ScriptingClassPtr listClass);

/// How a kind's collection command treats the holder around the element function.
enum class ScriptCollectionMode : uint8_t
{
    /// The reading kinds: the holder is written back when the element function set a count.
    kRead,
    /// The binary write: a missing collection is written from an empty array; nothing is stored.
    kWrite,
    /// The reference remap: as kWrite, and the holder is written back when `writeBack` is set.
    kRemap,
    /// The type-tree build: the holder is only read.
    kDescribe,
};

/// The collection command of every kind: prepares the holder from the field, runs the command's
/// element function with it, and writes it back as `mode` says.
void RunScriptCollectionField(const SerializationCommand& command, ScriptTransferContext& context, ScriptCollectionMode mode,
    bool writeBack = false);
