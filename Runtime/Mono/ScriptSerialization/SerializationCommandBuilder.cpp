/*
 * Turns a managed class into the flat command list that one transfer kind runs over its objects.
 * BuildSerializationCommands frames the field commands with the two serialization callbacks and
 * walks the inheritance chain from the topmost accepted base down. Each field is first filtered by
 * IsSerializableScriptField, then BuildFieldCommand picks its transfer function from the table of
 * the kind. A nested serializable class re-enters BuildSerializationCommands one level deeper,
 * with a list of its own that is then spliced in behind its owner's command. The table and key
 * stay the same through the whole recursion, and the depth limit is what ends composition cycles
 * that run through several classes or through collections.
 */
#include "Runtime/Mono/ScriptSerialization/SerializationCommandBuilder.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ManagedCollectionField.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// "Namespace::Class.field", or "Class.field" without a namespace.
core::string DescribeScriptField(ScriptingFieldPtr field)
{
    ScriptingClassPtr declaring = GetScriptingFieldParent(field);
    const char* nameSpace = declaring != nullptr ? GetScriptingClassNamespace(declaring) : "";
    const char* className = declaring != nullptr ? GetScriptingClassName(declaring) : "";
    if (nameSpace != nullptr && nameSpace[0] != '\0')
        return FormatString("%s::%s.%s", nameSpace, className, GetScriptingFieldName(field));
    return FormatString("%s.%s", className, GetScriptingFieldName(field));
}

// Walks the parent links outwards, so the offending field comes first with the highest number and
// each owner follows with one less. Inherited fields are described without a parent, so the
// listing ends early when the chain passes through one.
void ReportDepthWarning(const ScriptFieldInfo& info)
{
    core::string lines;
    int32_t number = kMaxScriptSerializationDepth + 1;
    for (const ScriptFieldInfo* link = &info; link != nullptr; link = link->parent, --number)
        lines += FormatString("%i: %s\n", number, DescribeScriptField(link->field).c_str());
    const core::string message = FormatString(
        "Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of your "
        "serialized classes.\n\nSerialization hierarchy:\n%s",
        kMaxScriptSerializationDepth, DescribeScriptField(info.field).c_str(), lines.c_str());
    int32_t instanceID = 0;
    // The script is looked up on the main thread only; a list built on another thread reports the
    // warning with instance ID 0, tied to no script.
    if (CurrentThread::IsMainThread())
    {
        if (MonoScript* script = FindMonoScriptForClass(GetScriptingFieldParent(info.field)))
            instanceID = script->GetInstanceID();
    }
    ReportFixedPlace(message.c_str(), kLogModeWarning, "", 0, instanceID);
}

int32_t TypeKindOfClass(ScriptingClassPtr klass)
{
    return klass != nullptr ? GetScriptingTypeKind(GetScriptingClassType(klass)) : 0;
}

// The field description every field command carries.
SerializationCommand DescribeFieldCommand(const ScriptFieldInfo& info)
{
    // Copies everything out of the info, which lives on the stack of the build, so the finished
    // list keeps no pointer to it. metaFlags is copied too: callers must merge the table entry's
    // flags into the info before calling this.
    SerializationCommand command;
    command.field = info.field;
    command.fieldName = info.fieldName;
    command.fieldClass = info.fieldClass;
    command.typeName = info.fieldClass != nullptr ? GetScriptingClassName(info.fieldClass) : "";
    command.typeKind = info.typeKind;
    command.fieldOffset = GetScriptingFieldOffset(info.field);
    command.metaFlags = info.metaFlags;
    // The value starts out as the field itself. Collections and fixed-size buffers overwrite
    // valueClass and valueKind with those of their element.
    command.valueClass = info.fieldClass;
    command.valueKind = info.typeKind;
    command.isValueType = info.fieldClass != nullptr && IsScriptingClassValueType(info.fieldClass) ? 1 : 0;
    return command;
}

void AppendCallbackCommand(const SerializationCommandBuilder& builder, SerializationCommandList& list, bool before)
{
    const CoreScriptingClasses& core = *builder.coreClasses;
    ScriptingClassPtr receiver = core.Class(kCoreRowISerializationCallbackReceiver);
    // A table without a callback function marks a kind that runs no callbacks; its lists then hold
    // field commands only.
    if (receiver == nullptr || builder.table == nullptr || builder.table->transferCallbacks == nullptr)
        return;
    if (!IsScriptingSubclassOf(builder.klass, receiver))
        return;
    ScriptingMethodPtr interfaceMethod = core.Method(before ? kCoreRowOnBeforeSerialize : kCoreRowOnAfterDeserialize);
    if (interfaceMethod == nullptr)
        return;
    // The object serves only to ask the runtime for the class's override.
    ScriptingObjectPtr probe = NewScriptingObject(builder.klass);
    // The virtual lookup yields the implementation that applies to this exact class, even one
    // inherited from a base. That is why one pair of callback commands per class is enough and the
    // walk over the base classes adds none.
    ScriptingMethodPtr method = probe != nullptr ? GetScriptingVirtualMethod(probe, interfaceMethod) : nullptr;
    if (method == nullptr)
        return;
    SerializationCommand command;
    command.function = builder.table->transferCallbacks;
    command.method = method;
    // Both commands enter the list whatever the transfer kind; they share one function, and these
    // flags tell it which of the two methods it was given.
    command.isBeforeSerialize = before ? 1 : 0;
    command.isAfterDeserialize = before ? 0 : 1;
    list.commands.push_back(command);
}

// Ends the climb through the base classes. Fields declared by the engine's own base classes, or by
// a generic dictionary that a script class derives from, never become commands.
bool IsInheritanceStop(ScriptingClassPtr parent, const CoreScriptingClasses& core)
{
    return parent == nullptr || parent == core.Class(kCoreRowMonoBehaviour) || parent == core.Class(kCoreRowScriptableObject)
        || parent == core.Class(kCoreRowObject) || IsGenericDictionaryClass(parent);
}

void AppendOwnFieldCommands(const SerializationCommandBuilder& builder, SerializationCommandList& list,
    const ScriptFieldInfo* parent)
{
    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    GetScriptingClassFields(builder.klass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        // A fresh info per field. Nested builds point back to it as their parent, so it has to
        // stay alive until BuildFieldCommand returns.
        ScriptFieldInfo info;
        if (InitScriptFieldInfo(info, parent, field, builder.klass, builder, list))
            BuildFieldCommand(*builder.table, info, list);
    }
}

// Builds `klass`'s commands one level deeper into `nested`; the depth warning is carried both ways.
void BuildNestedCommands(const BuiltinTypeTransferTable& table, const ScriptFieldInfo& info, ScriptingClassPtr klass,
    int32_t depth, const ScriptFieldInfo* parent, SerializationCommandList& list, SerializationCommandList& nested)
{
    SerializationCommandBuilder builder;
    builder.klass = klass;
    builder.coreClasses = info.coreClasses;
    builder.depth = depth;
    builder.key = info.key;
    builder.table = &table;
    // Hands down whether the warning was already given, so that a nested list does not report the
    // depth limit a second time.
    nested.depthWarningGiven = list.depthWarningGiven;
    BuildSerializationCommands(builder, nested, parent);
}

void AppendNested(SerializationCommandList& list, SerializationCommand command, SerializationCommandList& nested)
{
    // Counts the whole subtree, not just direct fields. If the nested class has two ints and a
    // field of another class with three commands, its list holds 2 + 1 + 3 = 6, so nestedCount is
    // 6 and skipping six commands lands on the next sibling of the outer field.
    command.nestedCount = int32_t(nested.commands.size());
    list.commands.push_back(command);
    for (const SerializationCommand& inner : nested.commands)
        list.commands.push_back(inner);
    // Carries a warning from below back up, which keeps the fields that follow in the outer list
    // from repeating it.
    if (nested.depthWarningGiven)
        list.depthWarningGiven = 1;
}
}

bool IsSerializableNestedClass(ScriptingClassPtr klass, int32_t typeKind, const CoreScriptingClasses& coreClasses)
{
    if (klass == nullptr)
        return false;
    bool kindAccepted = typeKind == kScriptTypeKindValueType || typeKind == kScriptTypeKindClass;
    // Generic instances are refused, with ExposedReference as the one exception. It is matched by
    // class name because an instance such as ExposedReference<T> with a concrete argument is a
    // different class from the generic definition held in the core classes.
    if (typeKind == kScriptTypeKindGenericInstance)
    {
        ScriptingClassPtr exposed = coreClasses.Class(kCoreRowExposedReference);
        kindAccepted = exposed != nullptr && std::strcmp(GetScriptingClassName(klass), GetScriptingClassName(exposed)) == 0;
    }
    if (!kindAccepted)
        return false;
    if ((GetScriptingClassFlags(klass) & kScriptClassSerializable) == 0 || IsScriptingClassAbstract(klass)
        || IsScriptingClassInterface(klass))
        return false;
    // Core library types are refused even when they are marked serializable, and so is a class
    // from an assembly the MonoManager has no index for. Without a manager no class qualifies.
    ScriptingImagePtr image = GetScriptingClassImage(klass);
    if (image == GetCorlibImage())
        return false;
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr && manager->GetAssemblyIndexFromImage(image) != MonoManager::kNoAssemblyIndex;
}

void BuildSerializationCommands(const SerializationCommandBuilder& builder, SerializationCommandList& list,
    const ScriptFieldInfo* parent)
{
    // Leaves the list untouched without a class or table. coreClasses is not checked here and must
    // be set by the caller.
    if (builder.klass == nullptr || builder.table == nullptr)
        return;
    // The order of these steps is the order of execution: the before-callback must precede every
    // field command, and the after-callback must follow them all, inherited ones included.
    AppendCallbackCommand(builder, list, true);
    ScriptingClassPtr base = GetScriptingClassParent(builder.klass);
    if (!IsInheritanceStop(base, *builder.coreClasses))
    {
        SerializationCommandBuilder inherited = builder;
        inherited.klass = base;
        AppendInheritedFieldCommands(inherited, list);
    }
    AppendOwnFieldCommands(builder, list, parent);
    AppendCallbackCommand(builder, list, false);
}

void AppendInheritedFieldCommands(const SerializationCommandBuilder& builder, SerializationCommandList& list)
{
    // Recurses before adding its own fields, so the topmost base comes first. For C deriving from
    // B, B from A, and A from MonoBehaviour, the commands run through the fields of A, then B,
    // then C.
    ScriptingClassPtr base = GetScriptingClassParent(builder.klass);
    if (!IsInheritanceStop(base, *builder.coreClasses))
    {
        SerializationCommandBuilder inherited = builder;
        inherited.klass = base;
        AppendInheritedFieldCommands(inherited, list);
    }
    // Inherited fields get no parent, even inside a nested class. This shortens the hierarchy in
    // the depth warning and keeps these fields out of the fixed-size buffer case in
    // BuildFieldCommand.
    AppendOwnFieldCommands(builder, list, nullptr);
}

bool InitScriptFieldInfo(ScriptFieldInfo& info, const ScriptFieldInfo* parent, ScriptingFieldPtr field,
    ScriptingClassPtr declaringClass, const SerializationCommandBuilder& builder, SerializationCommandList& list)
{
    info.field = field;
    info.fieldType = GetScriptingFieldType(field);
    // A field whose type cannot be resolved gets a null class and kind 0, and the filter below
    // then rejects it. The info is filled in either way; only the return value says whether it may
    // be used.
    info.fieldClass = info.fieldType != nullptr ? GetScriptingClassFromType(info.fieldType) : nullptr;
    info.typeKind = info.fieldType != nullptr ? GetScriptingTypeKind(info.fieldType) : 0;
    info.fieldFlags = GetScriptingFieldFlags(field);
    info.fieldName = GetScriptingFieldName(field);
    info.key = builder.key;
    info.metaFlags = 0;
    info.depth = builder.depth;
    info.coreClasses = builder.coreClasses;
    info.parent = parent;
    return IsSerializableScriptField(list, declaringClass, builder.depth, info, *builder.coreClasses);
}

bool IsSerializableScriptField(SerializationCommandList& list, ScriptingClassPtr declaringClass, int32_t depth,
    const ScriptFieldInfo& info, const CoreScriptingClasses& coreClasses)
{
    if ((info.fieldFlags & (kScriptFieldStatic | kScriptFieldInitOnly | kScriptFieldNotSerialized)) != 0)
        return false;
    if (info.fieldClass == nullptr || IsGenericDictionaryClass(info.fieldClass))
        return false;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (info.typeKind == kScriptTypeKindClass)
    {
        if (common.multicastDelegate != nullptr && IsScriptingSubclassOf(info.fieldClass, common.multicastDelegate))
            return false;
        ScriptingClassPtr engineObject = coreClasses.Class(kCoreRowObject);
        // A plain class with a field of its own type, such as a Node with a Node next, would nest
        // without end, so the field is dropped silently. Engine objects are exempt because they
        // are stored as references. Only the direct case is caught here: Node[] or a cycle over
        // two classes runs on to the depth limit.
        if (info.fieldClass == declaringClass && (engineObject == nullptr || !IsScriptingSubclassOf(declaringClass, engineObject)))
            return false;
    }
    // Fields at exactly the limit still pass. Beyond it only classes, arrays and lists are cut,
    // since a cycle has to pass through one of them; a struct cannot contain itself, so
    // primitives, strings and structs are still accepted. References to engine objects are of
    // class kind and are cut as well.
    if (depth > kMaxScriptSerializationDepth
        && (info.typeKind == kScriptTypeKindClass || info.typeKind == kScriptTypeKindSzArray
            || IsScriptingGenericList(info.fieldClass)))
    {
        if (!list.depthWarningGiven)
        {
            ReportDepthWarning(info);
            list.depthWarningGiven = 1;
        }
        return false;
    }
    if (info.fieldName == nullptr || std::strchr(info.fieldName, '.') != nullptr)
        return false;
    // Access is a number inside the mask, not a set of bits, so the masked value is compared as a
    // whole. Testing for shared bits would also let protected fields through.
    if ((info.fieldFlags & kScriptFieldAccessMask) == kScriptFieldPublic)
        return true;
    ScriptingClassPtr privateVariables = coreClasses.Class(kCoreRowSerializePrivateVariables);
    if (privateVariables != nullptr && ScriptingClassHasAttribute(declaringClass, privateVariables))
        return true;
    ScriptingClassPtr serializeField = coreClasses.Class(kCoreRowSerializeField);
    return serializeField != nullptr && ScriptingFieldHasAttribute(declaringClass, info.field, serializeField);
}

const BuiltinTypeTransferEntry* LookupBuiltinTypeTransferEntry(const BuiltinTypeTransferTable& table,
    ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr objectClass)
{
    if (klass == nullptr)
        return nullptr;
    // An enum is transferred as its underlying integer: one based on byte finds the row for byte.
    // Enums over 64-bit integers are refused with an error.
    if (IsScriptingClassEnum(klass))
    {
        ScriptingTypePtr baseType = GetScriptingEnumBaseType(klass);
        const int32_t baseKind = baseType != nullptr ? GetScriptingTypeKind(baseType) : 0;
        if (baseKind == kScriptTypeKindI8 || baseKind == kScriptTypeKindU8)
        {
            char* typeName = GetScriptingTypeName(GetScriptingClassType(klass));
            const core::string message = FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'",
                typeName != nullptr ? typeName : GetScriptingClassName(klass), field != nullptr ? GetScriptingFieldName(field) : "",
                objectClass != nullptr ? GetScriptingClassName(objectClass) : "");
            // The name was allocated by the managed runtime and must go back to the runtime's own
            // free function, but only after the message has copied it.
            if (typeName != nullptr)
                GetManagedRuntimeApi().mono_quelt_g_free(typeName);
            ReportError(message.c_str());
            return nullptr;
        }
        klass = baseType != nullptr ? GetScriptingClassFromType(baseType) : nullptr;
        if (klass == nullptr)
            return nullptr;
    }
    // Rows match the exact class and are tried before the general object reference entry, so a row
    // for a particular class wins over the rule for everything derived from the engine object.
    for (const BuiltinTypeTransferEntry& entry : table.entries)
    {
        if (entry.managedClass != nullptr && entry.managedClass == klass)
            return &entry;
    }
    ScriptingClassPtr engineObject = table.objectReferenceEntry.managedClass;
    if (engineObject != nullptr && TypeKindOfClass(klass) == kScriptTypeKindClass && IsScriptingSubclassOf(klass, engineObject))
        return &table.objectReferenceEntry;
    return nullptr;
}

// Tries the cases in a fixed order: collection, fixed-size buffer, table entry, nested class. A
// field that fits none adds no command and is simply not serialized. With referencesOnly set, a
// field is also left out when its entry cannot hold references or its nested list is empty.
void BuildFieldCommand(const BuiltinTypeTransferTable& table, ScriptFieldInfo& info, SerializationCommandList& list)
{
    const bool referencesOnly = info.key.referencesOnly != 0;
    const bool isList = IsScriptingGenericList(info.fieldClass);
    // Only one-dimensional arrays and generic lists count as collections, and this branch always
    // returns. An element that is itself an array or list, as in int[][], matches neither case
    // below unless the table has a row for it, and so gets no command.
    if (info.typeKind == kScriptTypeKindSzArray || isList)
    {
        ScriptingClassPtr elementClass = isList ? GetScriptListElementClass(info.fieldClass)
                                                : GetScriptingClassOrElementClassFromType(info.fieldType);
        if (elementClass == nullptr || table.transferCollectionField == nullptr)
            return;
        const int32_t elementKind = TypeKindOfClass(elementClass);
        const BuiltinTypeTransferEntry* entry =
            LookupBuiltinTypeTransferEntry(table, elementClass, info.field, GetScriptingFieldParent(info.field));
        if (entry != nullptr && entry->transferCollection != nullptr)
        {
            // Has to come before DescribeFieldCommand, which copies the flags into the command.
            info.metaFlags |= entry->metaFlags;
            if (referencesOnly && entry->mayHoldReferences == 0)
                return;
            SerializationCommand command = DescribeFieldCommand(info);
            command.function = table.transferCollectionField;
            command.elementFunction = entry->transferCollection;
            command.valueClass = elementClass;
            command.valueKind = elementKind;
            list.commands.push_back(command);
            return;
        }
        // Narrower than IsSerializableNestedClass: elements of generic-instance kind,
        // ExposedReference included, are not taken as nested classes here, although a single field
        // of that type is.
        if ((elementKind == kScriptTypeKindValueType || elementKind == kScriptTypeKindClass)
            && IsSerializableNestedClass(elementClass, elementKind, *info.coreClasses)
            && table.nestedClassEntry.transferCollection != nullptr)
        {
            ScriptFieldInfo parent = info;
            parent.depth = info.depth + 1;
            SerializationCommandList nested;
            // A collection costs one level of depth, the same as a nested-class field. The nested
            // commands describe one element and are stored once, whatever the number of elements.
            BuildNestedCommands(table, info, elementClass, info.depth + 1, &parent, list, nested);
            if (referencesOnly && nested.commands.empty())
                return;
            SerializationCommand command = DescribeFieldCommand(info);
            command.function = table.transferCollectionField;
            command.elementFunction = table.nestedClassEntry.transferCollection;
            command.elementTypeName = GetScriptingClassName(elementClass);
            command.valueClass = elementClass;
            command.valueKind = elementKind;
            AppendNested(list, command, nested);
        }
        return;
    }

    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    if (info.typeKind == kScriptTypeKindValueType && info.parent != nullptr && common.fixedBufferAttribute != nullptr
        && ScriptingFieldHasAttribute(GetScriptingFieldParent(info.field), info.field, common.fixedBufferAttribute))
    {
        // C# gives a fixed-size buffer field a struct type of its own, whose member
        // FixedElementField has the element type. For a buffer of bytes the class found here is
        // byte.
        ScriptingFieldPtr elementField = GetScriptingClassFieldByName(info.fieldClass, "FixedElementField");
        ScriptingClassPtr elementClass = elementField != nullptr ? GetScriptingClassFromType(GetScriptingFieldType(elementField)) : nullptr;
        const BuiltinTypeTransferEntry* entry = nullptr;
        // Searches the rows directly rather than through LookupBuiltinTypeTransferEntry, so
        // neither the enum nor the object reference rule applies to buffer elements.
        for (const BuiltinTypeTransferEntry& row : table.entries)
        {
            if (elementClass != nullptr && row.managedClass == elementClass)
            {
                entry = &row;
                break;
            }
        }
        if (entry == nullptr || entry->transferFixedBuffer == nullptr || (referencesOnly && entry->mayHoldReferences == 0))
            return;
        info.metaFlags |= entry->metaFlags | kScriptFixedBufferMetaFlag;
        SerializationCommand command = DescribeFieldCommand(info);
        // The entry's buffer function handles the entire field, so elementFunction stays null,
        // unlike in the collection commands.
        command.function = entry->transferFixedBuffer;
        command.valueClass = elementClass;
        command.valueKind = TypeKindOfClass(elementClass);
        list.commands.push_back(command);
        return;
    }

    const BuiltinTypeTransferEntry* entry =
        LookupBuiltinTypeTransferEntry(table, info.fieldClass, info.field, GetScriptingFieldParent(info.field));
    if (entry != nullptr && entry->transferField != nullptr)
    {
        info.metaFlags |= entry->metaFlags;
        if (referencesOnly && entry->mayHoldReferences == 0)
            return;
        SerializationCommand command = DescribeFieldCommand(info);
        command.function = entry->transferField;
        list.commands.push_back(command);
        return;
    }

    if (IsSerializableNestedClass(info.fieldClass, info.typeKind, *info.coreClasses)
        && table.nestedClassEntry.transferField != nullptr)
    {
        // Built into a separate list because the owner's command goes in front of the nested ones,
        // yet its count, and whether it is needed at all, are known only once they are built.
        SerializationCommandList nested;
        BuildNestedCommands(table, info, info.fieldClass, info.depth + 1, &info, list, nested);
        // Empty means no command at all, callbacks included: a nested class that contributes only
        // callback commands is kept.
        if (referencesOnly && nested.commands.empty())
            return;
        SerializationCommand command = DescribeFieldCommand(info);
        command.function = table.nestedClassEntry.transferField;
        AppendNested(list, command, nested);
    }
}
