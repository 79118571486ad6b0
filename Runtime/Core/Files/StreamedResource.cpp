#include "Runtime/Core/Files/StreamedResource.h"

#include <cstring>

bool operator==(const StreamedResource& left, const StreamedResource& right)
{
    // Byte comparison: a source may hold any bytes, an embedded NUL included.
    return left.m_Offset == right.m_Offset && left.m_Size == right.m_Size &&
        left.m_Source.size() == right.m_Source.size() &&
        std::memcmp(left.m_Source.c_str(), right.m_Source.c_str(), left.m_Source.size()) == 0;
}

