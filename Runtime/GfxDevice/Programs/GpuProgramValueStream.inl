// Template bodies of the value-stream readers (included by GpuProgramValueStream.h).
#include <cstring>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

namespace ValueStreamDetail
{
inline uint32_t LoadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
inline uint16_t LoadU16(const uint8_t* at)
{
    uint16_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}
/// Element size of the entry at `position` of a table sorted by MakeReady; 0 past its end.
uint32_t GetValueEntryElementSize(const GpuProgramParameters& params, int32_t constantBuffer, uint32_t position);
} // namespace ValueStreamDetail

template<typename Visit>
const uint8_t* ReadValueBlock(const uint8_t* position, const uint8_t* end, const GpuProgramParameters& params,
    int32_t constantBuffer, Visit&& visit)
{
    while (position != nullptr && end - position >= 4)
    {
        const uint16_t entry = ValueStreamDetail::LoadU16(position);
        const uint16_t count = ValueStreamDetail::LoadU16(position + 2);
        position += 4;
        if (entry == uint16_t(kValueStreamEndPosition))
            return position;
        const uint32_t elementSize = ValueStreamDetail::GetValueEntryElementSize(params, constantBuffer, entry);
        const size_t bytes = size_t(elementSize) * count;
        if (elementSize == 0 || size_t(end - position) < bytes)
            return nullptr;
        visit(int32_t(entry), int32_t(count), position);
        position += bytes;
    }
    return nullptr;
}

template<typename Visit>
const uint8_t* ReadBufferBlock(const uint8_t* position, const uint8_t* end, Visit&& visit)
{
    while (position != nullptr && end - position >= 4)
    {
        const int32_t entry = int32_t(ValueStreamDetail::LoadU32(position));
        position += 4;
        if (entry == kValueStreamBufferEnd)
            return position;
        if (end - position < 4)
            return nullptr;
        visit(entry, ValueStreamDetail::LoadU32(position));
        position += 4;
    }
    return nullptr;
}
