#pragma once
// The translation of graphics formats, vertex formats, texture targets and sampler types into GL
// enums for one context, filled from the capabilities when the wrapper initialises. The wrapper
// owns it; every format lookup goes through GLApiWrapper::m_FormatTable. Device thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct GpuCapabilities;

class GLFormatTable
{
public:
    GLFormatTable();
    ~GLFormatTable();
    GLFormatTable(const GLFormatTable&) = delete;
    GLFormatTable& operator=(const GLFormatTable&) = delete;

    /// Fills the table for the capabilities and the context level.
    void Fill(const GpuCapabilities& caps, int32_t level);

private:
    // The candidate format lists the table is built from.
    dynamic_array<int32_t> m_Candidates[6];
};
