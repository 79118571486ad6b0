#pragma once
// What the mesh fuzz targets check of a mesh's vertex data: its layout describes exactly the block
// it holds, so no read or draw can leave it.
#include <cstdint>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Rendering/Meshes/VertexData.h"

/// `freed`: the vertex block went after the upload, the layout still described.
inline void CheckFuzzVertexData(const VertexData& data, bool freed)
{
    uint64_t needed = 0;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        const StreamInfo& info = data.GetStream(stream);
        if (info.channelMask != 0)
            needed = uint64_t(info.offset) + uint64_t(info.stride) * data.GetVertexCount();
    }
    QUELT_FUZZ_CHECK(needed <= data.GetDataSize(), "the vertex layout passes its data size");
    QUELT_FUZZ_CHECK(data.GetDataSize() == 0 || data.GetDataPtr() != nullptr || freed, "a vertex data size without a block");
    for (int channel = 0; channel < kVertexChannelCount; ++channel)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        if (info.dimension == 0)
            continue;
        QUELT_FUZZ_CHECK(info.stream < kMaxVertexStreams && info.format < kVertexFormatCount && info.dimension <= 4,
            "a channel outside its tables");
        QUELT_FUZZ_CHECK(info.offset + GetVertexFormatSize(info.format) * info.dimension <= data.GetStream(info.stream).stride,
            "a channel passes its stream's vertex");
    }
}
