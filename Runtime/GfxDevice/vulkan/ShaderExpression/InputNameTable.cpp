/*
 * Maps names to slot indices by a linear scan for the first match, appending new names at the end
 * so indices already handed out stay valid.
 */
#include "Runtime/GfxDevice/vulkan/ShaderExpression/InputNameTable.h"

int32_t InputNameTable::Find(const core::string& name) const
{
    for (size_t i = 0; i < size(); ++i)
    {
        if ((*this)[i] == name)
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
