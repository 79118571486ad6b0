#pragma once
// Where a constant-buffer parameter lives: the bytes its slot takes (16 per array element or
// matrix column, 4 per column of a plain value) and whether the slot lies inside its buffer.
// Sizes are computed in 64 bits, so stored values of any size cannot wrap.
#include <cstdint>

#include "Runtime/GfxDevice/ComputeKernelRecords.h"

inline int64_t ComputeParamSlotBytes(const ComputeValueParam& param)
{
    const int64_t columns = param.m_ColCount;
    const int64_t elements = param.m_ArraySize;
    if (param.m_RowCount > 1)
        return elements > 0 ? elements * columns * 16 : columns * 16;
    return elements > 0 ? elements * 16 : columns * 4;
}

/// The parameter's slot starts at or after the buffer's start and ends at or before its end.
inline bool ComputeParamFitsBuffer(const ComputeValueParam& param, int32_t bufferBytes)
{
    const int64_t slot = ComputeParamSlotBytes(param);
    return param.m_Offset >= 0 && slot >= 0 && int64_t(param.m_Offset) + slot <= int64_t(bufferBytes);
}
