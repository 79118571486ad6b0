#include "Runtime/Player/Caching/CacheStringLess.h"

#include "Runtime/Memory/Containers/String.h"

bool CacheStringLess::operator()(const core::string& first, const core::string& second) const
{
    // The string's own comparison is exactly this order (unsigned bytes, then length).
    return first.compare(second) < 0;
}
