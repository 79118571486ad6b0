/*
 * Converts by index in both directions, so positions, duplicates and empty texts carry over
 * between the engine's list and the managed array.
 */
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

ScriptingArrayPtr NewScriptingStringArray(const dynamic_array<core::string>& texts)
{
    ScriptingArrayPtr array = NewScriptingArray(GetCommonScriptingClasses().string, sizeof(void*), static_cast<uint32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        SetScriptingArrayElementString(array, static_cast<int>(i), ScriptingStringFromUTF8(texts[i].c_str()));
    return array;
}

dynamic_array<core::string> ScriptingStringArrayToUTF8(ScriptingArrayPtr array)
{
    dynamic_array<core::string> texts(kMemDynamicArray);
    // A null array counts as length zero here, so nothing is reserved and the loop does not run.
    const int count = GetScriptingArrayLength(array);
    texts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        texts.push_back(ScriptingStringToUTF8(GetScriptingArrayElementString(array, i)));
    return texts;
}
