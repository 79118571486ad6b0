#pragma once
// The device buffer of bone matrices that a skinned mesh renderer keeps for skinning on the GPU:
// one 64-byte matrix per bone, remade only when the bone count changes. Main thread (the
// renderer's), with the device GetGfxDevice answers there.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

struct SkinPoseBufferHolder
{
    int32_t m_BoneCount = 0;
    /// Null when there is none.
    GfxBuffer* m_Buffer = nullptr;
    /// The compute-buffer id the buffer was created with; 0 when there is none.
    ComputeBufferID m_ComputeBufferId = 0;

    /// Uploads the pose job's matrices: (re)creates the buffer for `boneCount` bones when there is
    /// none or its bone count differs, then hands the job to the calling thread's device, which
    /// waits for it, uploads its matrices and releases it. `boneCount` is the job's bone count; a
    /// count below 1 (or too large for one buffer) leaves no buffer, and the job is still handed
    /// over, with id 0, so that it is waited for and released.
    void Update(SkinPoseJobData* job, int32_t boneCount);
    /// Deletes the buffer, if any, through the main device.
    void Release();
};
