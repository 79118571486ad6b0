/*
 * Keeps one compute buffer sized for the bone matrices and passes each pose job to the calling
 * thread's device together with that buffer's id. Creation and deletion go through the resource
 * device, while the upload goes through the device of the calling thread. Release runs before each
 * re-creation, so a holder has at most one buffer.
 */
#include "Runtime/GfxDevice/Geometry/SkinPoseBufferHolder.h"

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"

namespace
{
constexpr uint32_t kSkinPoseMatrixBytes = 64;
// GfxBufferDesc's target code of a compute buffer.
constexpr uint32_t kSkinPoseComputeTarget = 4;
// The buffer's size is a 32-bit byte count.
constexpr int32_t kSkinPoseMaxBones = int32_t(UINT32_MAX / kSkinPoseMatrixBytes);
} // namespace

void SkinPoseBufferHolder::Update(SkinPoseJobData* job, int32_t boneCount)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    if (boneCount < 1 || boneCount > kSkinPoseMaxBones)
    {
        Release();
        m_BoneCount = 0;
        device->UpdateSkinPoseComputeBuffer(0, job);
        return;
    }
    if (m_Buffer == nullptr || m_BoneCount != boneCount)
    {
        Release();
        GfxDevice* resourceDevice = GetGfxDeviceOrMainDevice();
        const ComputeBufferID id = resourceDevice->CreateComputeBufferID();
        GfxBufferDesc desc;
        // Stays within 32 bits: boneCount is at most 67108863 here, which gives 4294967232 bytes.
        // 50 bones give 3200.
        desc.m_Size = uint32_t(boneCount) * kSkinPoseMatrixBytes;
        desc.m_Target = kSkinPoseComputeTarget;
        desc.m_Mode = 0;
        desc.m_Usage = 0;
        desc.m_Stride = kSkinPoseMatrixBytes;
        desc.m_Flags = id;
        m_Buffer = resourceDevice->CreateBuffer(desc, nullptr, 0);
        m_ComputeBufferId = m_Buffer != nullptr ? id : 0;
        if (m_Buffer == nullptr)
            resourceDevice->FreeComputeBufferID(id);
        // Stored even when creation failed; the null m_Buffer makes the next Update try again.
        m_BoneCount = boneCount;
    }
    device->UpdateSkinPoseComputeBuffer(m_ComputeBufferId, job);
}

void SkinPoseBufferHolder::Release()
{
    if (m_Buffer == nullptr)
        return;
    if (GfxDevice* device = GetGfxDeviceOrMainDevice())
        device->DeleteBuffer(m_Buffer);
    m_Buffer = nullptr;
    m_ComputeBufferId = 0;
}
