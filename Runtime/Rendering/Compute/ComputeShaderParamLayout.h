#pragma once
// Where a constant-buffer parameter lives: the bytes its slot takes (16 per array element or
// matrix column, 4 per column of a plain value) and whether the slot lies inside its buffer.
// Stored counts are any 32-bit values, so neither the size nor the end of a slot may wrap.
#include <cstdint>

#include "Runtime/GfxDevice/Programs/ComputeKernelRecords.h"

/// The slot's size in bytes. An array of matrices can pass 64 bits (2^31 elements of 2^31
/// columns); such a size comes back as INT64_MAX (or INT64_MIN for a negative column count),
/// which no buffer holds.
inline int64_t ComputeParamSlotBytes(const ComputeValueParam& param)
{
    const int64_t columns = param.m_ColCount;
    const int64_t elements = param.m_ArraySize;
    if (param.m_RowCount <= 1)
        return elements > 0 ? elements * 16 : columns * 4;
    if (elements <= 0)
        return columns * 16;
    // Two 32-bit factors: the product of rows of 16 bytes fits 64 bits, its byte count may not.
    const int64_t rows = elements * columns;
    if (rows > INT64_MAX / 16)
        return INT64_MAX;
    if (rows < INT64_MIN / 16)
        return INT64_MIN;
    return rows * 16;
}

/// The parameter's slot starts at or after the buffer's start and ends at or before its end.
inline bool ComputeParamFitsBuffer(const ComputeValueParam& param, int32_t bufferBytes)
{
    const int64_t slot = ComputeParamSlotBytes(param);
    // Both sides stay in range: the room left is at most 2^32, the slot is never added to.
    return param.m_Offset >= 0 && slot >= 0 && slot <= int64_t(bufferBytes) - int64_t(param.m_Offset);
}
