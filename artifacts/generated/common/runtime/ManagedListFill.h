#pragma once
// Writing a result into a script's List<T> in place: the list's backing array is replaced by a
// new one of exactly the needed length when it is shorter, then the caller writes elements
// 0..count-1, and Finish sets the size and bumps the list's version so enumerators notice.
// A null list, an object that is no List<T>, or a list of another element class than the one
// filled (by its backing array, or its declared one when it has none) is left alone (IsValid
// false). Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class ManagedListFill
{
public:
    ManagedListFill(ScriptingObjectPtr list, ScriptingClassPtr elementClass, int elementSize, uint32_t count);

    bool IsValid() const { return m_Items != nullptr; }
    /// Element i's storage (value lists).
    void* ElementPtr(uint32_t index) const;
    /// Stores an object reference at element i (reference lists).
    void SetObject(uint32_t index, ScriptingObjectPtr object) const;
    /// The list holds `count` elements from now on.
    void Finish(uint32_t count) const;

private:
    ScriptingObjectPtr m_List = nullptr;
    ScriptingClassPtr m_ListClass = nullptr;
    ScriptingArrayPtr m_Items = nullptr;
    int m_ElementSize = 0;
};

/// The backing array of a List<T> (its "_items" field); null for a null list, an object that is
/// no List<T>, or a list without items.
ScriptingArrayPtr ExtractArrayFromList(ScriptingObjectPtr list);
/// The number of elements a List<T> holds ("_size"), clamped to its backing array's length; 0 for
/// a null list or an object that is no List<T>.
int32_t GetScriptingListSize(ScriptingObjectPtr list);

/// What ResizeScriptingList did: only kResized wrote anything.
enum class ScriptingListResize
{
    kResized,
    kNullList,
    kPastItems,
};
/// Sets a List<T>'s size ("_size") to `size` and bumps its version, when 0 <= size <= the length of
/// its backing array; a null list (or no List<T>), a negative size or one past the items changes
/// nothing, so the list never claims elements its array does not hold.
ScriptingListResize ResizeScriptingList(ScriptingObjectPtr list, int32_t size);
