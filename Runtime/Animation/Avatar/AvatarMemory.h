#pragma once
// What an animator keeps of its avatar from one evaluation to the next: the root and feet
// transforms, a pivot with its weight, and whether the first evaluation is still running and the
// skeleton pose output is ready. A plain blob record with its stored and blob forms.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobTransfer.h"
#include "Runtime/Animation/Blobs/Xform.h"

struct AvatarMemory
{
    Xform m_AvatarX;
    Xform m_LeftFootX;
    Xform m_RightFootX;
    BlobFloat3 m_Pivot;
    float m_PivotWeight = 0.5f;
    uint8_t m_FirstEval = 1;
    uint8_t m_SkeletonPoseOutputReady = 0;

    /// The first evaluation lasts while time steps are exactly 0; once over it never comes back.
    void UpdateFirstEval(float timeStep) { m_FirstEval = m_FirstEval != 0 && timeStep == 0.0f ? 1 : 0; }
};

static_assert(sizeof(AvatarMemory) == 176 && alignof(AvatarMemory) == 16 && offsetof(AvatarMemory, m_Pivot) == 144 &&
                  offsetof(AvatarMemory, m_PivotWeight) == 160 && offsetof(AvatarMemory, m_FirstEval) == 164 &&
                  offsetof(AvatarMemory, m_SkeletonPoseOutputReady) == 165,
    "an avatar memory is 176 bytes");

template<>
struct SerializeTraits<AvatarMemory>
{
    static const char* GetTypeString() { return "AvatarMemory"; }
    template<class TransferFunction>
    static void Transfer(AvatarMemory& data, TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(data.m_AvatarX, "m_AvatarX");
        transfer.Transfer(data.m_LeftFootX, "m_LeftFootX");
        transfer.Transfer(data.m_RightFootX, "m_RightFootX");
        transfer.Transfer(data.m_Pivot, "m_Pivot", kTransferMetaVectorValue);
        transfer.Transfer(data.m_PivotWeight, "m_PivotWeight");
        transfer.Transfer(data.m_FirstEval, "m_FirstEval");
        transfer.Transfer(data.m_SkeletonPoseOutputReady, "m_SkeletonPoseOutputReady");
        transfer.Align();
    }
};
template<>
inline constexpr bool kTransferMayHoldReferences<AvatarMemory> = false;
