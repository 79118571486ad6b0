#include "Runtime/GfxDevice/vulkan/ShaderExpression/InputNameTable.h"

#include <cstring>

int32_t InputNameTable::Find(const core::string& name) const
{
    for (size_t i = 0; i < size(); ++i)
    {
        const core::string& entry = (*this)[i];
        if (entry.size() == name.size() && std::memcmp(entry.c_str(), name.c_str(), name.size()) == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t InputNameTable::FindOrAdd(const core::string& name)
{
    const int32_t found = Find(name);
    if (found >= 0)
        return found;
    const int32_t added = static_cast<int32_t>(size());
    push_back(name);
    return added;
}
