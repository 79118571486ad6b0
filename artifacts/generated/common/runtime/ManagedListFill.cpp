/*
 * Writes native results straight into a managed List<T> by finding its private fields by name. The
 * ManagedListFill constructor does the checking and leaves the items pointer null when it refuses
 * a list, so callers test IsValid before they store elements, then call Finish to publish the
 * count. The free functions read or resize a list through the same fields, without growing its
 * array.
 */
#include "artifacts/generated/common/runtime/ManagedListFill.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// Gives the address of an integer field inside the managed object, so writing through it changes
// the list itself; null when the class has no such field.
int32_t* ListIntField(ScriptingObjectPtr list, ScriptingClassPtr listClass, const char* name)
{
    ScriptingFieldPtr field = GetScriptingClassFieldByName(listClass, name);
    return field != nullptr ? reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + GetScriptingFieldOffset(field)) : nullptr;
}
} // namespace

ManagedListFill::ManagedListFill(ScriptingObjectPtr list, ScriptingClassPtr elementClass, int elementSize, uint32_t count)
    : m_List(list), m_ElementSize(elementSize)
{
    if (list == nullptr)
        return;
    m_ListClass = GetManagedObjectClass(list);
    // Both integer fields are proved present here, which is why Finish can write through
    // ListIntField without testing it.
    if (!IsScriptingGenericList(m_ListClass) || ListIntField(list, m_ListClass, "_size") == nullptr ||
        ListIntField(list, m_ListClass, "_version") == nullptr)
        return;
    ScriptingFieldPtr itemsField = GetScriptingClassFieldByName(m_ListClass, "_items");
    if (itemsField == nullptr)
        return;
    ScriptingArrayPtr items;
    std::memcpy(&items, reinterpret_cast<char*>(list) + GetScriptingFieldOffset(itemsField), sizeof(items));
    // The calls taking a list take any object: a List of another element type has room for its
    // own elements, not these (narrower ones, or references where raw values would go).
    if (items != nullptr && GetScriptingArrayElementClass(items) != elementClass)
        return;
    // A list made without its constructor has no array yet: the one given must be of its own type.
    if (items == nullptr && GetScriptingFieldClass(itemsField) != GetScriptingArrayClass(elementClass, 1))
        return;
    // A long enough array is kept: with 16 slots and a count of 10, the last 6 keep their old
    // contents. With 4 slots a new array of exactly 10 replaces it, and the old elements are not
    // copied.
    if (items == nullptr || static_cast<uint32_t>(GetScriptingArrayLength(items)) < count)
    {
        items = NewScriptingArray(elementClass, elementSize, count);
        SetScriptingObjectReferenceField(list, itemsField, reinterpret_cast<ScriptingObjectPtr>(items));
    }
    m_Items = items;
}

// The index is not checked against the count here, and a refused list has no array to point into.
void* ManagedListFill::ElementPtr(uint32_t index) const
{
    return GetScriptingArrayElementPtr(m_Items, static_cast<int>(index), m_ElementSize);
}

void ManagedListFill::SetObject(uint32_t index, ScriptingObjectPtr object) const
{
    SetScriptingArrayElementObject(m_Items, static_cast<int>(index), object);
}

void ManagedListFill::Finish(uint32_t count) const
{
    // A refused list keeps its size and version.
    if (m_Items == nullptr)
        return;
    *ListIntField(m_List, m_ListClass, "_size") = static_cast<int32_t>(count);
    *ListIntField(m_List, m_ListClass, "_version") += 1;
}

ScriptingArrayPtr ExtractArrayFromList(ScriptingObjectPtr list)
{
    if (list == nullptr)
        return nullptr;
    ScriptingClassPtr listClass = GetManagedObjectClass(list);
    if (!IsScriptingGenericList(listClass))
        return nullptr;
    ScriptingFieldPtr itemsField = GetScriptingClassFieldByName(listClass, "_items");
    if (itemsField == nullptr)
        return nullptr;
    ScriptingArrayPtr items;
    std::memcpy(&items, reinterpret_cast<char*>(list) + GetScriptingFieldOffset(itemsField), sizeof(items));
    return items;
}

int32_t GetScriptingListSize(ScriptingObjectPtr list)
{
    ScriptingArrayPtr items = ExtractArrayFromList(list);
    if (items == nullptr)
        return 0;
    const int32_t* size = ListIntField(list, GetManagedObjectClass(list), "_size");
    if (size == nullptr || *size <= 0)
        return 0;
    // A size of 8 over an array of 5 reports 5, so a reader that trusts the result stays inside
    // the array.
    return std::min(*size, static_cast<int32_t>(GetScriptingArrayLength(items)));
}

ScriptingListResize ResizeScriptingList(ScriptingObjectPtr list, int32_t size)
{
    if (list == nullptr || !IsScriptingGenericList(GetManagedObjectClass(list)))
        return ScriptingListResize::kNullList;
    ScriptingClassPtr listClass = GetManagedObjectClass(list);
    int32_t* sizeField = ListIntField(list, listClass, "_size");
    int32_t* versionField = ListIntField(list, listClass, "_version");
    // Both fields are needed before either is written, so a failure never leaves a new size with
    // an old version.
    if (sizeField == nullptr || versionField == nullptr)
        return ScriptingListResize::kNullList;
    ScriptingArrayPtr items = ExtractArrayFromList(list);
    const int32_t capacity = items != nullptr ? static_cast<int32_t>(GetScriptingArrayLength(items)) : 0;
    // Without an array the capacity is 0, so only a size of 0 passes.
    if (size < 0 || size > capacity)
        return ScriptingListResize::kPastItems;
    *sizeField = size;
    *versionField += 1;
    return ScriptingListResize::kResized;
}
