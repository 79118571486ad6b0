/*
 * Cuts one stage's sections out of a program source, keeping the remainder in order, and
 * recognises array parameter names.
 */
#include "Runtime/GfxDevice/GpuProgramSourceSplit.h"

#include <cstring>

#include "Runtime/Memory/Containers/String.h"

core::string& SplitGpuProgramSource(core::string& out, const char* stage, const core::string& source, core::string& rest)
{
    // Both outputs are cleared before the source is read, so neither may be the source string
    // itself.
    out.clear();
    rest.clear();
    const std::string_view text(source.c_str(), source.size());
    size_t restBegin = 0;
    FindGpuProgramSourceSections(text, stage != nullptr ? std::string_view(stage) : std::string_view(),
        [&](const GpuProgramSourceSection& section) {
            out.append(source.c_str() + section.bodyBegin, section.bodyEnd - section.bodyBegin);
            rest.append(source.c_str() + restBegin, section.directiveBegin - restBegin);
            restBegin = section.end;
        });
    rest.append(source.c_str() + restBegin, source.size() - restBegin);
    return out;
}

bool IsArrayParameterName(const char* name, size_t length, int32_t arraySize, bool* endsWithIndex)
{
    // "a[0]" (length 4) passes; a bare "[0]" has no name before the index and fails.
    const bool withIndex = name != nullptr && length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (endsWithIndex != nullptr)
        *endsWithIndex = withIndex;
    return arraySize > 1 || withIndex;
}
