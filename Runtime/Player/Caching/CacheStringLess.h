#pragma once
// The ordering of the asset-bundle cache's maps: plain byte order, so it never depends on the
// locale or on how the names were written. Any thread.
#include "Runtime/Memory/Containers/StringFwd.h"

/// Orders engine strings by their bytes compared as unsigned values, the first difference
/// deciding; of two strings equal over the shorter one's length, the shorter comes first.
struct CacheStringLess
{
    /// True when `first` orders before `second`.
    bool operator()(const core::string& first, const core::string& second) const;
};
