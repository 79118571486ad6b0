#pragma once
// One serialized field of a managed script class under one transfer kind. A class is described once
// per kind as a flat list of commands: each names its field and the function that moves it, and a
// nested serializable class contributes its own commands directly behind the command of the field
// that holds it (`nestedCount` says how many). The lists are built once per class
// (SerializationCommandBuilder.h), cached (ScriptSerializationCache.h) and run over an object
// (ScriptTransferContext.h).
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct SerializationCommand;
struct ScriptTransferContext;

/// The transfer kinds that script data is moved through; the ids file the per-kind tables.
/// 8 and 9 belong to the text serialization, 0 and 4 are never used.
enum TransferKindId : uint8_t
{
    kTransferKindBinaryRead = 1,
    kTransferKindSwappedBinaryRead = 2,
    kTransferKindBinaryWrite = 3,
    kTransferKindTypeCheckedRead = 5,
    kTransferKindTypeTreeBuild = 6,
    kTransferKindReferenceRemap = 7,
    kTransferKindJsonWrite = 8,
    kTransferKindJsonRead = 9,
    kTransferKindIdCount = 10,
};

/// Which list: a kind and whether only commands that can reach an engine-object reference are kept.
/// The reference remap uses {7, 1}; every other kind {kind, 0}.
struct SerializationCommandKey
{
    uint8_t kind = 0;
    uint8_t referencesOnly = 0;

    bool operator==(const SerializationCommandKey& other) const = default;
    /// Kind in the low byte: {7, 1} is 0x0107.
    uint16_t Packed() const { return uint16_t(kind | (referencesOnly << 8)); }
};

/// The function of a command: runs with the command's fields and the state of the run.
using SerializationCommandFunction = void (*)(const SerializationCommand& command, ScriptTransferContext& context);

/// Meta flag of every fixed-size buffer command.
inline constexpr uint32_t kScriptFixedBufferMetaFlag = 0x08000000;

struct SerializationCommand
{
    SerializationCommandFunction function = nullptr;
    ScriptingFieldPtr field = nullptr;
    /// The runtime's own name of the field (lives as long as the class).
    const char* fieldName = nullptr;
    /// Name of the class of the field's declared type.
    const char* typeName = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    /// The runtime's element type code of the declared type.
    int32_t typeKind = 0;
    /// Offset inside an object of the declaring class; counts the 16-byte object header.
    int32_t fieldOffset = 0;
    uint32_t metaFlags = 0;
    /// Class of the transferred values: the field's class, or the element class of a collection.
    ScriptingClassPtr valueClass = nullptr;
    int32_t valueKind = 0;
    /// Collections of nested classes: the element class's name.
    const char* elementTypeName = nullptr;
    /// Collections: the function that transfers the elements.
    SerializationCommandFunction elementFunction = nullptr;
    /// How many of the following commands belong to this one.
    int32_t nestedCount = 0;
    uint8_t isValueType = 0;
    /// Serialization-callback commands: the managed method to call.
    ScriptingMethodPtr method = nullptr;
    uint8_t isBeforeSerialize = 0;
    uint8_t isAfterDeserialize = 0;
    /// List fields: the offsets of the list class's "_items", "_size" and "_version" members (found
    /// by name once the list of commands is built, -1 for a member it lacks); until
    /// `listMembersResolved` is set the accessor finds them itself.
    uint8_t listMembersResolved = 0;
    int32_t listItemsOffset = -1;
    int32_t listSizeOffset = -1;
    int32_t listVersionOffset = -1;
};

/// The commands of one class under one key, and whether the nesting-depth warning was given.
struct SerializationCommandList
{
    dynamic_array<SerializationCommand> commands{kMemDynamicArray};
    uint8_t depthWarningGiven = 0;
};
