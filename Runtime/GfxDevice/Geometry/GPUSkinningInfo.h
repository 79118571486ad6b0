#pragma once
// A renderer's GPU skinning record, device-independent head: the device derives its own record
// (holding the bone matrices where its skinning reads them) and creates, fills and deletes it
// through GfxDevice::CreateGPUSkinningInfo, UpdateSkinPoseBuffer and DeleteGPUSkinningInfo.
// The device thread.
#include <cstdint>

struct GPUSkinningInfo
{
    /// Bone matrices the record holds room for; 0 before the first update.
    virtual uint32_t GetBoneCapacity() const { return m_BoneCapacity; }
    virtual ~GPUSkinningInfo() = default;

    uint32_t m_BoneCapacity = 0;
};
