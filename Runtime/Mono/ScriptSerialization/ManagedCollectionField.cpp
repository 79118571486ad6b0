/*
 * Reads and writes the array and list fields of script objects for the transfer kinds.
 * ResolveScriptListMembers runs once over a finished command list and stores the member offsets of
 * list classes in the commands, so that Init needs no lookup by name for each object.
 * RunScriptCollectionField then ties the steps together: Init finds the field, GetArray fills a
 * holder, the command's element function works on that holder through the context, and SetArray
 * puts it back if the mode asks for it. The holder's count of -1 means that there is no
 * collection, which differs from an empty one with count 0.
 */
#include "Runtime/Mono/ScriptSerialization/ManagedCollectionField.h"

#include <cstring>

#include "Runtime/Mono/ScriptSerialization/SerializationCommandBuilder.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
int32_t ListMemberOffset(ScriptingClassPtr listClass, const char* name)
{
    // The offset is later added to the object pointer itself. -1 marks a member the class does not
    // have, and Init tests for it as a negative offset.
    ScriptingFieldPtr field = GetScriptingClassFieldByName(listClass, name);
    return field != nullptr ? GetScriptingFieldOffset(field) : -1;
}

// Not a "List`1" class: no members.
void ResolveListMembers(SerializationCommand& command)
{
    ScriptingClassPtr listClass = command.fieldClass;
    const bool isList = listClass != nullptr && IsScriptingGenericList(listClass);
    command.listItemsOffset = isList ? ListMemberOffset(listClass, "_items") : -1;
    command.listSizeOffset = isList ? ListMemberOffset(listClass, "_size") : -1;
    command.listVersionOffset = isList ? ListMemberOffset(listClass, "_version") : -1;
    // Set for a class that is not a list too: its offsets stay -1, so Init fails without asking
    // the runtime again.
    command.listMembersResolved = 1;
}

int32_t ReadInt32At(ScriptingObjectPtr object, int32_t offset)
{
    int32_t value;
    // Copying the bytes avoids reading the object's memory through an int32_t pointer, with its
    // alignment and aliasing rules.
    std::memcpy(&value, reinterpret_cast<const char*>(object) + offset, sizeof(value));
    return value;
}

void WriteInt32At(ScriptingObjectPtr object, int32_t offset, int32_t value)
{
    std::memcpy(reinterpret_cast<char*>(object) + offset, &value, sizeof(value));
}
}

void ResolveScriptListMembers(dynamic_array<SerializationCommand>& commands)
{
    for (SerializationCommand& command : commands)
    {
        // Nested commands lie in the same flat list as their parents, so this one pass reaches
        // lists inside nested structs as well. An element function marks a collection command, and
        // arrays need no member offsets.
        if (command.elementFunction != nullptr && command.typeKind != kScriptTypeKindSzArray)
            ResolveListMembers(command);
    }
}

ScriptingClassPtr GetScriptListElementClass(ScriptingClassPtr listClass)
{
    if (listClass == nullptr || !IsScriptingGenericList(listClass))
        return nullptr;
    // The element class comes from the declared type of the backing array, so no list object is
    // needed: a list of int declares "_items" as int[], which gives int.
    ScriptingFieldPtr items = GetScriptingClassFieldByName(listClass, "_items");
    return items != nullptr ? GetScriptingClassOrElementClassFromType(GetScriptingFieldType(items)) : nullptr;
}

bool ManagedCollectionField::Init(const SerializationCommand& command, const ScriptTransferTarget& target)
{
    m_Container = &target;
    m_FieldOffset = command.fieldOffset;
    m_List = nullptr;
    // The command's value class is the element class its list was built with: nothing to ask the
    // runtime per object.
    if (command.valueClass == nullptr)
        return false;
    if (command.typeKind == kScriptTypeKindSzArray)
    {
        m_Mode = kArray;
        return true;
    }
    m_Mode = kList;
    if (command.listMembersResolved)
    {
        m_ItemsOffset = command.listItemsOffset;
        m_SizeOffset = command.listSizeOffset;
        m_VersionOffset = command.listVersionOffset;
    }
    else
    {
        // A command not built into a list (made by hand): its list class is asked now.
        SerializationCommand resolved = command;
        // The command is const and shared by the objects of its class, so the offsets go into a
        // local copy.
        ResolveListMembers(resolved);
        m_ItemsOffset = resolved.listItemsOffset;
        m_SizeOffset = resolved.listSizeOffset;
        m_VersionOffset = resolved.listVersionOffset;
    }
    // Only the array and the count are required. Without "_version" the accessor still works, and
    // SetArray leaves out the version step.
    if (m_ItemsOffset < 0 || m_SizeOffset < 0)
        return false;
    // A list made here is not stored in the field yet, so a pass that never calls SetArray leaves
    // the field null. Without a container object m_List is null and Init still returns true;
    // GetArray and SetArray test for that.
    m_List = GetOrCreateFieldObject(command, target, false).base;
    return true;
}

ScriptCollectionHolder ManagedCollectionField::GetArray() const
{
    ScriptCollectionHolder holder;
    if (m_Mode == kArray)
    {
        void* address = GetScriptFieldAddress(*m_Container, m_FieldOffset);
        if (address == nullptr)
            return holder;
        holder.array = reinterpret_cast<ScriptingArrayPtr>(LoadScriptReference(address));
        // A null array keeps the count of -1, so the caller can tell it from an array of length 0.
        if (holder.array != nullptr)
            holder.count = GetScriptingArrayLength(holder.array);
        return holder;
    }
    if (m_List == nullptr)
        return holder;
    holder.array = reinterpret_cast<ScriptingArrayPtr>(LoadScriptReference(reinterpret_cast<char*>(m_List) + m_ItemsOffset));
    if (holder.array == nullptr)
        return holder;
    // A count past the backing array's length is not a list this runtime made: use the length.
    const int32_t size = ReadInt32At(m_List, m_SizeOffset);
    const int32_t length = GetScriptingArrayLength(holder.array);
    // With a backing array of length 4, a stored count of 3 gives 3, 5 gives 4 and -1 gives 0.
    holder.count = size < 0 ? 0 : (size > length ? length : size);
    return holder;
}

void ManagedCollectionField::SetArray(const ScriptCollectionHolder& holder)
{
    if (m_Mode == kArray)
    {
        if (void* address = GetScriptFieldAddress(*m_Container, m_FieldOffset))
            StoreScriptReference(address, reinterpret_cast<ScriptingObjectPtr>(holder.array));
        return;
    }
    if (m_List == nullptr)
        return;
    StoreScriptReference(reinterpret_cast<char*>(m_List) + m_ItemsOffset, reinterpret_cast<ScriptingObjectPtr>(holder.array));
    WriteInt32At(m_List, m_SizeOffset, holder.count < 0 ? 0 : holder.count);
    // Enumerators made before the read see a changed list.
    if (m_VersionOffset >= 0)
        WriteInt32At(m_List, m_VersionOffset, ReadInt32At(m_List, m_VersionOffset) + 1);
    // Comes last, so that a newly made list has its array and count before the object can reach
    // it. For a list the field already holds, StoreScriptReference returns early.
    if (void* address = GetScriptFieldAddress(*m_Container, m_FieldOffset))
        StoreScriptReference(address, m_List);
}

void RunScriptCollectionField(const SerializationCommand& command, ScriptTransferContext& context, ScriptCollectionMode mode,
    bool writeBack)
{
    ManagedCollectionField accessor;
    // Without an accessor the element function still runs, so that the stream stays in step.
    const bool usable = accessor.Init(command, context.target);
    ScriptCollectionHolder holder;
    if (usable && context.target.base != nullptr)
        holder = accessor.GetArray();
    if ((mode == ScriptCollectionMode::kWrite || mode == ScriptCollectionMode::kRemap) && holder.count == -1)
    {
        // Gives the element function an empty array with count 0 in place of a missing collection.
        // A kWrite pass drops this array afterwards.
        holder.array = NewScriptingArray(command.valueClass, GetScriptArrayElementSize(nullptr, command.valueClass), 0);
        holder.count = holder.array != nullptr ? 0 : -1;
    }
    // The holder lives on this call's stack, so the context must not keep pointing to it after the
    // return.
    ScriptCollectionHolder* previous = context.collection;
    context.collection = &holder;
    // The element function also takes the command's nested commands off the shared cursor. If it
    // were left out, they would run next as if they were fields of the outer object.
    if (command.elementFunction != nullptr)
        command.elementFunction(command, context);
    context.collection = previous;
    // In kRead mode a count still at -1 means that neither the field nor the element function gave
    // a collection, so the field stays as it is.
    if (!usable || holder.count == -1)
        return;
    if (mode == ScriptCollectionMode::kRead || (mode == ScriptCollectionMode::kRemap && writeBack))
        accessor.SetArray(holder);
}
