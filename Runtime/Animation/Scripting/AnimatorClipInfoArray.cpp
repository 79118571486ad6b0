/*
 * Moves native clip records into managed memory as raw bytes, either into a fresh array or into
 * the item array inside a List. The list path skips the List's own methods: it finds the private
 * fields by name, makes sure the item array is long enough, copies, then updates version and size
 * itself.
 */
#include "Runtime/Animation/Scripting/AnimatorClipInfoArray.h"

#include <cstring>

#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Scripting/AnimationModuleClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The managed AnimatorClipInfo is {int, float}, the native record's layout.
constexpr int kClipInfoSize = 8;
static_assert(sizeof(AnimatorClipInfo) == kClipInfoSize, "managed AnimatorClipInfo is {int, float}");

void CopyClipInfos(const AnimatorClipInfo* clips, int32_t count, ScriptingArrayPtr array)
{
    // The record is an int and a float with no object reference, so a plain byte copy needs no
    // write barrier for the collector. Null clips end the loop at once.
    for (int32_t i = 0; clips != nullptr && i < count; ++i)
        std::memcpy(GetScriptingArrayElementPtr(array, i, kClipInfoSize), &clips[i], kClipInfoSize);
}
} // namespace

ScriptingArrayPtr NewAnimatorClipInfoArray(const AnimatorClipInfo* clips, int32_t count)
{
    ScriptingArrayPtr array =
        NewScriptingArray(GetAnimationModuleClasses().animatorClipInfo, kClipInfoSize, static_cast<uint32_t>(count));
    if (array != nullptr)
        CopyClipInfos(clips, count, array);
    return array;
}

void FillAnimatorClipInfoList(ScriptingObjectPtr list, const AnimatorClipInfo* clips, int32_t count)
{
    if (list == nullptr)
        return;
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    ScriptingClassPtr listClass = api.mono_object_get_class(list);
    ScriptingFieldPtr itemsField = GetScriptingClassFieldByName(listClass, "_items");
    ScriptingFieldPtr sizeField = GetScriptingClassFieldByName(listClass, "_size");
    ScriptingFieldPtr versionField = GetScriptingClassFieldByName(listClass, "_version");
    // All three fields must be found before the first write, so a missing one cannot leave the
    // list half updated.
    if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr)
        return;
    ScriptingArrayPtr items = nullptr;
    api.mono_field_get_value(list, itemsField, &items);
    if (items == nullptr || GetScriptingArrayLength(items) < count)
    {
        items = NewScriptingArray(GetAnimationModuleClasses().animatorClipInfo, kClipInfoSize, static_cast<uint32_t>(count));
        if (items == nullptr)
            return;
        // A reference field takes the array itself here, while the int fields below take the
        // address of their value.
        api.mono_field_set_value(list, itemsField, items);
    }
    CopyClipInfos(clips, count, items);
    int32_t version = 0;
    api.mono_field_get_value(list, versionField, &version);
    // List enumerators compare this number, so a foreach already running over the list throws
    // instead of reading replaced items.
    ++version;
    api.mono_field_set_value(list, versionField, &version);
    api.mono_field_set_value(list, sizeField, &count);
}
