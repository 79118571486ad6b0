#pragma once
// Combined program source holds every stage's text in "#ifdef STAGE" ... "#endif" sections around
// text common to all stages. The GL program creation pulls out one stage at a time: the stage's
// sections joined in source order, and the rest, on which the next stage's split runs. Program
// text comes from data files, so the split takes any bytes; an opening without its "#endif" ends
// the search and stays in the rest. Pure functions: any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Runtime/Memory/Containers/StringFwd.h"

/// One extracted section: offsets into the source of its "#ifdef", of its body (just after the
/// stage name up to the closing "#endif") and of the first byte after that "#endif".
struct GpuProgramSourceSection
{
    size_t directiveBegin = 0;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    size_t end = 0;
};

/// Calls `visit(section)` for each section of `stage` in order; returns how many there were.
template<typename Visit>
size_t FindGpuProgramSourceSections(std::string_view source, std::string_view stage, Visit&& visit);

/// Puts the bodies of every section of `stage` into `out` and the text around them into `rest`
/// (both emptied first); returns `out`. A source without sections goes to `rest` whole.
inline core::string& SplitGpuProgramSource(core::string& out, const char* stage, const core::string& source, core::string& rest);

/// True when a uniform is an array: its declared size is above 1 or its name ends with the index
/// text "[0]" (names of at least 4 characters). `endsWithIndex`, when given, receives the latter.
bool IsArrayParameterName(const char* name, size_t length, int32_t arraySize, bool* endsWithIndex = nullptr);

#include "Runtime/GfxDevice/Programs/GpuProgramSourceSplit.inl"
