#pragma once
// Reading controller parameters by id from a value layout and its values. A missing id, an entry
// of another kind or an index outside the values counts as absent: the caller falls back to its
// constant.
#include <cstdint>

#include "Runtime/Animation/Values/ValueArray.h"

struct StateParameter
{
    uint32_t type = kValueTypeUnset;
    uint32_t index = 0;
};

inline bool FindStateParameter(const ValueArrayConstant* layout, uint32_t id, StateParameter& parameter)
{
    const int32_t entry = FindValueIndex(layout, id);
    if (entry < 0)
        return false;
    const ValueConstant& value = layout->m_ValueArray[static_cast<uint32_t>(entry)];
    parameter.type = value.m_Type;
    parameter.index = value.m_Index;
    return true;
}

/// A float parameter's value; false when absent or not a float.
inline bool ReadStateFloat(const ValueArrayConstant* layout, const ValueArray* values, uint32_t id, float& value)
{
    StateParameter parameter;
    if (values == nullptr || !FindStateParameter(layout, id, parameter) || parameter.type != kValueTypeFloat ||
        parameter.index >= values->m_Floats.size())
        return false;
    value = values->m_Floats[parameter.index];
    return true;
}

/// A bool or trigger parameter's value; false when absent or of another kind.
inline bool ReadStateBool(const ValueArrayConstant* layout, const ValueArray* values, uint32_t id, bool& value)
{
    StateParameter parameter;
    if (values == nullptr || !FindStateParameter(layout, id, parameter) ||
        (parameter.type != kValueTypeBool && parameter.type != kValueTypeTrigger) || parameter.index >= values->m_Bools.size())
        return false;
    value = values->m_Bools[parameter.index] != 0;
    return true;
}
