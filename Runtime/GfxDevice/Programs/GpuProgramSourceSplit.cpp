/*
 * Tells array uniforms from plain ones: "a[0]" counts even at size 1, while a bare "[0]" is too
 * short.
 */
#include "Runtime/GfxDevice/Programs/GpuProgramSourceSplit.h"

#include <cstring>

bool IsArrayParameterName(const char* name, size_t length, int32_t arraySize, bool* endsWithIndex)
{
    const bool withIndex = name != nullptr && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithIndex != nullptr)
        *endsWithIndex = withIndex;
    return arraySize > 1 || withIndex;
}
