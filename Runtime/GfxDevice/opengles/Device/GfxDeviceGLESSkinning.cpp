// GPU skinning by transform feedback: the device's skinning records and requests. The records
// keep the bones (GPUSkinningInfoGLES.h), the programs come from SkinningProgramCacheGLES.h and
// the requests wait in the deferred queue (DeferredSkinningGLES.h) until their batch ends.
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/opengles/Skinning/BoneStorageGLES.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/DeferredSkinningGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/GPUSkinningInfoGLES.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/SkinningProgramCacheGLES.h"
#include "Runtime/GfxDevice/opengles/Skinning/SkinningVertexShaderGLES.h"
#include "Runtime/Memory/Containers/String.h"

GPUSkinningInfo* GfxDeviceGLES::CreateGPUSkinningInfo()
{
    if (!GetGpuCapabilities().hasGPUSkinning)
        return nullptr;
    return new GPUSkinningInfoGLES(m_GLApi);
}

void GfxDeviceGLES::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    // A request of this renderer still waiting for its batch would skin with the freed bones.
    DiscardDeferredSkinningUsing(nullptr, static_cast<GPUSkinningInfoGLES*>(info));
    delete static_cast<GPUSkinningInfoGLES*>(info);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(GPUSkinningInfo* info, const Matrix4x4f* poses, int32_t boneCount)
{
    if (info != nullptr)
        static_cast<GPUSkinningInfoGLES*>(info)->Update(poses, boneCount);
}

namespace
{
// Bytes of one vertex's position, normal and tangent as the source holds them and the capture
// writes them.
uint64_t SkinnedVertexBytes(uint32_t channelMask)
{
    return 12u + ((channelMask & kSkinningNormalChannelBit) != 0 ? 12u : 0u) + ((channelMask & kSkinningTangentChannelBit) != 0 ? 16u : 0u);
}

// The request's buffers hold its vertex count: the draw reads that many vertices from the source
// and the skin stream and the capture writes that many into the destination, and GL checks none
// of it against the buffers' sizes.
bool SkinningBuffersHoldTheVertices(const VertexStreamSource& source, const GfxBuffer& skinStream, const GfxBuffer& destination,
    uint32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask)
{
    const uint64_t vertexBytes = SkinnedVertexBytes(channelMask);
    // Bone counts other than 2 and 4 skin with one bone, as their program does.
    const uint64_t skinStride = SkinStreamStride(bonesPerVertex > 0 ? uint32_t(bonesPerVertex) : 1u);
    const uint64_t count = vertexCount;
    return source.m_Stride >= vertexBytes &&
           static_cast<const BufferGLES*>(source.m_Buffer)->GetSize() >= (count - 1) * source.m_Stride + vertexBytes &&
           static_cast<const BufferGLES&>(skinStream).GetSize() >= count * skinStride &&
           static_cast<const BufferGLES&>(destination).GetSize() >= count * vertexBytes;
}
} // namespace

void GfxDeviceGLES::SkinOnGPU(const VertexStreamSource& source, GfxBuffer* skinStream, GPUSkinningInfo* info,
    GfxBuffer* destination, int32_t vertexCount, int32_t bonesPerVertex, uint32_t channelMask, bool lastOfBatch)
{
    GPUSkinningInfoGLES* skinning = static_cast<GPUSkinningInfoGLES*>(info);
    const SkinningProgram* program = nullptr;
    const char* failure = nullptr;
    if (skinning == nullptr || skinning->GetStorage() == nullptr)
        failure = "GPU skinning: a mesh is not skinned, its skinning record holds no bone matrices yet";
    else if (source.m_Buffer == nullptr || skinStream == nullptr || destination == nullptr || vertexCount <= 0)
        failure = "GPU skinning: a mesh is not skinned, it has no vertices or one of its buffers is missing";
    else if (!SkinningBuffersHoldTheVertices(source, *skinStream, *destination, uint32_t(vertexCount), bonesPerVertex, channelMask))
        failure = "GPU skinning: a mesh is not skinned, one of its buffers is smaller than its vertex count needs";
    else
    {
        program = SkinningProgramCache::Get(m_GLApi, channelMask, bonesPerVertex, skinning->GetStorage()->GetKind(),
            skinning->GetBoneCapacity());
        if (program == nullptr)
            failure = "GPU skinning: a mesh is not skinned, its transform-feedback skinning program could not be made";
    }
    if (program != nullptr)
    {
        DeferredSkinningOperation operation;
        operation.m_Source = source.m_Buffer;
        operation.m_SourceStride = source.m_Stride;
        operation.m_Program = program;
        operation.m_Destination = destination;
        operation.m_Skinning = skinning;
        operation.m_SkinStream = skinStream;
        operation.m_VertexCount = uint32_t(vertexCount);
        operation.m_BonesPerVertex = uint32_t(bonesPerVertex);
        operation.m_ChannelMask = channelMask;
        QueueDeferredSkinning(operation);
    }
    else if (!m_SkinningFailureReported)
    {
        // A mesh that cannot be skinned keeps whatever its destination held (a draw without a
        // program would run whatever program is current): it is left as it is, and said once.
        m_SkinningFailureReported = true;
        ReportLogEntry(failure, 0, "", __LINE__, kLogModeError, 0, 0);
    }
    if (lastOfBatch)
        RunDeferredSkinning(m_GLApi, *this);
}
