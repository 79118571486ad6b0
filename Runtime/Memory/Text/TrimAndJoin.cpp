/*
 * Trims by moving an index in from each end and copying what lies between, and joins by appending
 * to a copy of the first part.
 */
#include "Runtime/Memory/Text/TrimAndJoin.h"

#include <cstring>

namespace
{
// A NUL in the text is never a member: strchr would find the set's own terminator.
bool IsTrimSetMember(const char* set, char c)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}
}

core::string TrimCharacters(const core::string& text, const char* set)
{
    const char* bytes = text.c_str();
    const size_t length = text.size();
    const char* trimSet = set != nullptr ? set : "";
    size_t first = 0;
    while (first < length && IsTrimSetMember(trimSet, bytes[first]))
        ++first;
    // Must return before length - 1 is computed, which would wrap for an empty text.
    if (first == length)
        return core::string(kMemString);
    size_t last = length - 1;
    // The byte at first is not in the set, so at least one byte remains. "--ab-" trimmed of '-'
    // gives first 2, last 3 and two bytes copied.
    while (last > first && IsTrimSetMember(trimSet, bytes[last]))
        --last;
    return core::string(bytes + first, last - first + 1, text.GetMemoryLabel());
}

core::string JoinWithSeparator(const core::string& first, const core::string& separator, const core::string& second)
{
    core::string joined(first);
    if (!first.empty() && !second.empty())
        joined.append(separator);
    if (!second.empty())
        joined.append(second);
    return joined;
}
