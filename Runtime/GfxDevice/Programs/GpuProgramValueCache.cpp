/*
 * Lays out one run of floats for all value parameters, the global table first and then each
 * constant buffer's, so an offset's place follows from table order alone.
 */
#include "Runtime/GfxDevice/Programs/GpuProgramValueCache.h"

#include <bit>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"

namespace
{
void LayOutCachedTable(const dynamic_array<ValueParameter>& table, uint32_t*& offset, uint32_t& floats)
{
    for (const ValueParameter& param : table)
    {
        *offset++ = floats;
        // A 4x4 matrix array of 2 takes 2 * 4 * 4 = 32 floats, so the next parameter starts 32
        // further on.
        floats += uint32_t(param.GetElementCount()) * param.m_ColCount * param.m_RowCount;
    }
}
} // namespace

void GpuProgramValueCache::Build(const GpuProgramParameters& params)
{
    size_t count = params.m_ValueParams.size();
    for (const ConstantBuffer& buffer : params.m_ConstantBuffers)
        count += buffer.m_ValueParams.size();
    // If this resize fails, the values are left as they were.
    if (!m_Offsets.resize_uninitialized(count))
        return;
    uint32_t* offset = m_Offsets.data();
    uint32_t floats = 0;
    LayOutCachedTable(params.m_ValueParams, offset, floats);
    for (const ConstantBuffer& buffer : params.m_ConstantBuffers)
        LayOutCachedTable(buffer.m_ValueParams, offset, floats);
    m_Values.resize_initialized(floats, std::bit_cast<float>(kGpuProgramValueCacheUnset));
}
