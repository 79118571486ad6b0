/*
 * Collects skinning requests in a queue sorted by GL program and runs them together as point draws
 * captured by transform feedback. For each request the run readies the destination buffer, binds
 * program, bones and the two vertex streams, draws, and lets the bone storage finish its turn.
 * Requests are copied into the queue, but the buffers, records and program entries they point at
 * are not owned, so whoever deletes one of those first has to drop the requests that use it.
 */
#include "Runtime/GfxDevice/opengles/Skinning/DeferredSkinningGLES.h"

#include <iterator>
#include <map>

#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/opengles/Skinning/BoneStorageGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/Skinning/GPUSkinningInfoGLES.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/SkinningProgramCacheGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/SkinningVertexShaderGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/VertexAttributeBindingGLES.h"

namespace
{
constexpr uint8_t kSkinningFloatFormat = 0;
constexpr uint8_t kSkinningUInt32Format = 11;
constexpr int32_t kSkinningPointPrimitive = 5;
// The channel numbers serve twice: as indices into the layout's channels and as bit positions in
// the mask of enabled channels.
constexpr int kSkinningBoneIndexChannel = 4;
constexpr int kSkinningBoneWeightChannel = 5;
constexpr int kSkinningTangentChannel = 7;

// Keyed by GL program name. A multimap walks its keys in ascending order and keeps equal keys in
// insertion order, so requests that share a program run back to back and the program changes less
// often.
std::multimap<uint32_t, DeferredSkinningOperation> g_DeferredSkinning;

// Gives the destination a buffer that can be captured into now, replacing one that is too small,
// in flight or stale. Returns null when none could be acquired, and the destination is then left
// without a buffer.
DataBufferGLES* PrepareDestination(BufferGLES& destination)
{
    const size_t size = destination.GetSize();
    DataBufferGLES* buffer = destination.m_Buffer;
    if (buffer == nullptr || buffer->GetSize() < size || buffer->IsInFlight() || buffer->IsStale())
    {
        if (buffer != nullptr)
            buffer->Release();
        buffer = GetBufferManagerGLES().AcquireBuffer(size, destination.m_UsageKind, destination.IsComputeUsable());
        destination.m_Buffer = buffer;
    }
    // A pooled buffer made without data has no GL storage yet, and transform feedback needs it
    // whatever the usage kind.
    if (buffer != nullptr)
        buffer->EnsureStorage(size);
    return buffer;
}

// Stream 0 is the mesh and stream 1 the skin data. Tangents follow the normals at byte 24, or the
// positions at byte 12 when there are no normals. In stream 1 the weights come first: with 4 bones
// they fill bytes 0 to 15 and the indices start at 16, which matches the stride of 32 from
// SkinStreamStride.
VertexChannelLayout SkinningInputLayout(uint32_t channelMask, uint32_t bonesPerVertex)
{
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, kSkinningFloatFormat, 3};
    const bool normal = (channelMask & kSkinningNormalChannelBit) != 0;
    if (normal)
        layout.channels[1] = {0, 12, kSkinningFloatFormat, 3};
    if ((channelMask & kSkinningTangentChannelBit) != 0)
        layout.channels[kSkinningTangentChannel] = {0, uint8_t(normal ? 24 : 12), kSkinningFloatFormat, 4};
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        const uint8_t count = uint8_t(bonesPerVertex);
        layout.channels[kSkinningBoneIndexChannel] = {1, uint8_t(4 * count), kSkinningUInt32Format, count};
        layout.channels[kSkinningBoneWeightChannel] = {1, 0, kSkinningFloatFormat, count};
    }
    else
        layout.channels[kSkinningBoneIndexChannel] = {1, 0, kSkinningUInt32Format, 1};
    return layout;
}
} // namespace

void QueueDeferredSkinning(const DeferredSkinningOperation& operation)
{
    if (operation.m_Program == nullptr)
        return;
    g_DeferredSkinning.emplace(operation.m_Program->m_Program, operation);
}

void RunDeferredSkinning(GLApiWrapper& gl, GfxDevice& device)
{
    gl.Enable(kGLRasterizerDiscard);
    DeviceStateGLES* state = GetDeviceStateGLES(gl);
    for (auto& [name, operation] : g_DeferredSkinning)
    {
        BufferGLES& destination = *static_cast<BufferGLES*>(operation.m_Destination);
        DataBufferGLES* buffer = PrepareDestination(destination);
        // The request is skipped and not retried, since the whole queue is cleared after the loop.
        if (buffer == nullptr)
            continue;
        gl.BindTransformFeedbackBufferBase(0, buffer->GetName());
        // The program has to be current before the bones are bound, because the uniform array kind
        // sends its floats to the current program.
        if (state != nullptr)
            state->BindProgram(operation.m_Program->m_Program, false, 0, 0);
        else
            gl.UseProgram(operation.m_Program->m_Program, false);
        BoneStorageGLES* bones = operation.m_Skinning->GetStorage();
        if (bones != nullptr)
            bones->Bind(operation.m_Program->m_BonesBinding);

        const VertexChannelLayout layout = SkinningInputLayout(operation.m_ChannelMask, operation.m_BonesPerVertex);
        // The generated shader numbers its inputs in ascending order of these channels: position,
        // normal, bone indices, weights, tangent. A channel added here needs an input at the same
        // place in that order.
        uint32_t enabled = (operation.m_ChannelMask & (kSkinningNormalChannelBit | kSkinningTangentChannelBit)) | 1u |
                           (1u << kSkinningBoneIndexChannel);
        if (operation.m_BonesPerVertex == 2 || operation.m_BonesPerVertex == 4)
            enabled |= 1u << kSkinningBoneWeightChannel;
        VertexStreamSource streams[2];
        streams[0].m_Buffer = operation.m_Source;
        streams[0].m_Stride = operation.m_SourceStride;
        streams[1].m_Buffer = operation.m_SkinStream;
        streams[1].m_Stride = SkinStreamStride(operation.m_BonesPerVertex);
        BindVertexAttributes(gl, device, enabled, layout, streams, 0, 2, 0);

        gl.DrawCaptured(kSkinningPointPrimitive, operation.m_VertexCount);
        if (bones != nullptr)
            bones->AfterDraw();
        buffer->RecordUpload();
    }
    g_DeferredSkinning.clear();
    gl.Disable(kGLRasterizerDiscard);
    if (GetGpuCapabilities().gles.maxUniformBufferBindings > 0)
        gl.BindUniformBufferBase(0, 0);
    gl.BindTransformFeedbackBufferBase(0, 0);
}

void DiscardDeferredSkinning()
{
    g_DeferredSkinning.clear();
}

void DiscardDeferredSkinningUsing(const GfxBuffer* buffer, const GPUSkinningInfoGLES* skinning)
{
    for (auto it = g_DeferredSkinning.begin(); it != g_DeferredSkinning.end();)
    {
        const DeferredSkinningOperation& operation = it->second;
        // The null checks matter: without them a null argument would match each request whose own
        // pointer is null.
        const bool uses = (buffer != nullptr && (operation.m_Source == buffer || operation.m_SkinStream == buffer ||
                                                    operation.m_Destination == buffer)) ||
                          (skinning != nullptr && operation.m_Skinning == skinning);
        // Erasing from a multimap invalidates just the erased iterator, and erase returns the one
        // after it, so the walk can go on.
        it = uses ? g_DeferredSkinning.erase(it) : std::next(it);
    }
}

size_t GetDeferredSkinningCount()
{
    return g_DeferredSkinning.size();
}

// Returns how many names were written, not how many requests wait: with 5 queued and room for 3 it
// returns 3.
size_t GetDeferredSkinningOrder(uint32_t* programs, size_t capacity)
{
    size_t count = 0;
    for (const auto& entry : g_DeferredSkinning)
        if (count < capacity)
            programs[count++] = entry.first;
    return count;
}
