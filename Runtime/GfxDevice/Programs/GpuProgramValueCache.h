#pragma once
// The last values a program uploaded, so that a device (the GLSL program) can skip a value that
// has not changed: one float offset per value parameter (the global table's, then each constant
// buffer's in table order) and the floats themselves, which start as quiet NaNs so that the first
// comparison always differs. Built once after MakeReady; then used by the thread that drives the
// device.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class GpuProgramParameters;

class GpuProgramValueCache
{
public:
    explicit GpuProgramValueCache(MemLabelIdentifier label) : m_Offsets(label), m_Values(label) {}

    /// Sizes and lays out the cache for the finished tables.
    void Build(const GpuProgramParameters& params);

    const dynamic_array<uint32_t>& GetOffsets() const { return m_Offsets; }
    dynamic_array<float>& GetValues() { return m_Values; }
    const dynamic_array<float>& GetValues() const { return m_Values; }

private:
    dynamic_array<uint32_t> m_Offsets;
    dynamic_array<float> m_Values;
};

/// The bits every cached float starts with.
constexpr uint32_t kGpuProgramValueCacheUnset = 0x7FC00000u;
