// Vertex channels to GL attribute pointers, one dense location per channel the program reads.
#include "Runtime/GfxDevice/opengles/Buffers/VertexAttributeBindingGLES.h"

#include <algorithm>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"

namespace
{
constexpr int32_t kVertexChannelNormal = 1;
constexpr int32_t kVertexChannelTangent = 7;

// The default buffer a missing channel reads: the normal and tangent element for those two
// channels, constant white for the others.
int32_t DefaultVertexBufferKindOfChannel(int32_t channel)
{
    return channel == kVertexChannelNormal || channel == kVertexChannelTangent ? kDefaultVertexBufferNormalTangent
                                                                                : kDefaultVertexBufferWhiteColor;
}
} // namespace

void BindVertexAttributes(GLApiWrapper& gl, GfxDevice& device, uint32_t channelMask, const VertexChannelLayout& layout,
    const VertexStreamSource* streams, uint32_t firstVertex, int32_t streamCount, uint32_t defaultVertexCount)
{
    // Bounded by both the device's limit and the size of the wrapper's attribute table; a negative
    // limit becomes 0, and then no attribute is set.
    const int32_t maxAttribs = std::clamp(GetGpuCapabilities().gles.maxVertexAttribs, 0, kGLVertexAttribCount);
    // For mask 0b1011, channels 0, 1 and 3 take locations 0, 1 and 2. If the mesh lacks channel 1,
    // channel 3 still takes 2.
    uint32_t location = 0;
    uint32_t enabled = 0;
    for (int32_t channel = 0; channel < VertexChannelLayout::kChannelCount; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const ChannelInfo& info = layout.channels[channel];
        const BufferGLES* buffer = nullptr;
        uint32_t stride = 0;
        // Stream numbers below streamCount are the mesh's own, and a number equal to streamCount
        // means the default buffer. With two streams, 0 and 1 come from the mesh and 2 reads the
        // default; any other case leaves the buffer null.
        if (info.dimension != 0 && info.stream < streamCount && streams != nullptr)
        {
            buffer = static_cast<const BufferGLES*>(streams[info.stream].m_Buffer);
            stride = streams[info.stream].m_Stride;
        }
        else if (info.dimension != 0 && info.stream == streamCount && defaultVertexCount != 0)
        {
            buffer = static_cast<const BufferGLES*>(
                device.GetDefaultVertexBuffer(DefaultVertexBufferKindOfChannel(channel), defaultVertexCount, stride));
        }
        const uint32_t name = buffer != nullptr ? buffer->GetGLName() : 0;
        // With no GL buffer the location's bit stays clear in `enabled`, so the call at the end
        // may disable it.
        if (name != 0)
        {
            if (location < static_cast<uint32_t>(maxAttribs))
            {
                // Widened before the multiplication so that a large first vertex cannot overflow
                // 32 bits. First vertex 100, stride 32 and channel offset 12 give 3212.
                const uint64_t offset = uint64_t(firstVertex) * stride + info.offset;
                gl.SetVertexAttribPointer(location, name, info.format, info.dimension, stride, offset);
                enabled |= 1u << location;
            }
            else
            {
                PrintConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n",
                    static_cast<int32_t>(location), maxAttribs);
            }
        }
        // The location is consumed whether or not an attribute was set, so later channels keep theirs.
        ++location;
    }
    // Runs after the loop, when the mask is complete, and turns off arrays an earlier draw left
    // enabled.
    gl.DisableVertexAttribsExcept(enabled, maxAttribs);
}
