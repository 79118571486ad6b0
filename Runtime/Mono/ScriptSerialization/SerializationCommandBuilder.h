#pragma once
// Which fields of a managed class are serialized, in which order, and the command each becomes.
// Inherited fields come first (the most distant serializable ancestor's first), then the class's
// own in the runtime's order; a class implementing ISerializationCallbackReceiver gets a
// before-serialize command first and an after-deserialize command last, at every nesting level.
#include <cstdint>

#include "Runtime/Mono/ScriptSerialization/SerializationCommand.h"

struct BuiltinTypeTransferTable;
struct BuiltinTypeTransferEntry;
struct CoreScriptingClasses;

/// Deeper than this, class, array and list fields are refused (a composition cycle).
inline constexpr int32_t kMaxScriptSerializationDepth = 7;

/// The runtime's element type codes and attribute flags the selection reads.
enum ScriptTypeKind : int32_t
{
    kScriptTypeKindI8 = 10,
    kScriptTypeKindU8 = 11,
    kScriptTypeKindValueType = 17,
    kScriptTypeKindClass = 18,
    kScriptTypeKindGenericInstance = 21,
    kScriptTypeKindSzArray = 29,
};
inline constexpr uint32_t kScriptFieldAccessMask = 0x7;
inline constexpr uint32_t kScriptFieldPublic = 0x6;
inline constexpr uint32_t kScriptFieldStatic = 0x10;
inline constexpr uint32_t kScriptFieldInitOnly = 0x20;
inline constexpr uint32_t kScriptFieldNotSerialized = 0x80;
inline constexpr uint32_t kScriptClassSerializable = 0x2000;

struct ScriptFieldInfo
{
    ScriptingFieldPtr field = nullptr;
    ScriptingClassPtr fieldClass = nullptr;
    ScriptingTypePtr fieldType = nullptr;
    int32_t typeKind = 0;
    uint32_t fieldFlags = 0;
    const char* fieldName = nullptr;
    SerializationCommandKey key;
    uint32_t metaFlags = 0;
    int32_t depth = 0;
    const CoreScriptingClasses* coreClasses = nullptr;
    /// The info of the field whose class declares this one; null at depth 0 and for inherited fields.
    const ScriptFieldInfo* parent = nullptr;
};

struct SerializationCommandBuilder
{
    ScriptingClassPtr klass = nullptr;
    const CoreScriptingClasses* coreClasses = nullptr;
    int32_t depth = 0;
    SerializationCommandKey key;
    const BuiltinTypeTransferTable* table = nullptr;
};

/// Appends the commands of builder.klass; `parent` is the info of the field holding it (null for
/// the script class).
void BuildSerializationCommands(const SerializationCommandBuilder& builder, SerializationCommandList& list,
    const ScriptFieldInfo* parent);
/// The commands of builder.klass and its serializable ancestors, without callback commands.
void AppendInheritedFieldCommands(const SerializationCommandBuilder& builder, SerializationCommandList& list);
/// Fills `info` and answers whether the field is serialized.
bool InitScriptFieldInfo(ScriptFieldInfo& info, const ScriptFieldInfo* parent, ScriptingFieldPtr field,
    ScriptingClassPtr declaringClass, const SerializationCommandBuilder& builder, SerializationCommandList& list);
/// The selection rules; may report the depth warning and set list.depthWarningGiven.
bool IsSerializableScriptField(SerializationCommandList& list, ScriptingClassPtr declaringClass, int32_t depth,
    const ScriptFieldInfo& info, const CoreScriptingClasses& coreClasses);
/// Appends the command of one accepted field (and for nested classes their commands).
void BuildFieldCommand(const BuiltinTypeTransferTable& table, ScriptFieldInfo& info, SerializationCommandList& list);
/// The table row for values of `klass` (enums by their underlying type; engine objects the
/// reference entry), or null. `field` and `objectClass` name an unsupported enum in its error.
const BuiltinTypeTransferEntry* LookupBuiltinTypeTransferEntry(const BuiltinTypeTransferTable& table,
    ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr objectClass);
/// A class whose fields are serialized as a nested value: serializable, concrete, from a loaded
/// script assembly (not the core library).
bool IsSerializableNestedClass(ScriptingClassPtr klass, int32_t typeKind, const CoreScriptingClasses& coreClasses);
