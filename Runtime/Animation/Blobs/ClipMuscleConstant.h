#pragma once
// The muscle clip: a clip blob with the humanoid and root-motion data around it, as a clip holds it
// in its own blob allocator.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"
#include "Runtime/Animation/Blobs/Xform.h"

class BlobAllocator;

/// A clip curve's values at the clip's start and stop.
struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
};

struct ClipMuscleConstant
{
    /// The muscle clip's curve slots: motion and root channels, goals, muscles, translation DoF.
    static constexpr uint32_t kCurveSlotCount = 161;

    HumanPose m_DeltaPose;
    Xform m_StartX;
    Xform m_StopX;
    Xform m_LeftFootStartX;
    Xform m_RightFootStartX;
    BlobFloat3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    /// Per slot, the clip curve that feeds it, −1 for none.
    StaticVector<int32_t, kCurveSlotCount> m_IndexArray;
    /// One per clip curve.
    BlobArray<ValueDelta> m_ValueArrayDelta;
    /// One per clip curve, or empty (the start values stand in).
    BlobArray<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    /// A cleared pose, identity transforms and every slot −1.
    ClipMuscleConstant();

    /// Whether any slot has a curve.
    bool HasHumanCurves() const;
    /// Whether any motion position or rotation slot has a curve.
    bool HasMotionCurves() const;
    /// Whether any root position or rotation slot has a curve.
    bool HasRootCurves() const;
};

// Blob arrays keep their count beside their pointer at a multiple of 8, so the two arrays after
// the 161 slots start at 1992, not at 1988.
static_assert(sizeof(ClipMuscleConstant) == 2048 && offsetof(ClipMuscleConstant, m_StartX) == 1104 &&
                  offsetof(ClipMuscleConstant, m_Clip) == 1312 && offsetof(ClipMuscleConstant, m_IndexArray) == 1344 &&
                  offsetof(ClipMuscleConstant, m_ValueArrayDelta) == 1992 &&
                  offsetof(ClipMuscleConstant, m_ValueArrayReferencePose) == 2008 &&
                  offsetof(ClipMuscleConstant, m_Mirror) == 2024 && offsetof(ClipMuscleConstant, m_HeightFromFeet) == 2034,
    "the muscle clip's layout");

/// A fresh muscle clip from `allocator` (alignment 16), or null when it has no room.
ClipMuscleConstant* CreateClipMuscleConstant(BlobAllocator& allocator);

/// Whether the evaluation core can read the muscle clip as it says: a consistent clip blob (none
/// at all is consistent), slots naming curves of the clip, one value delta per curve, a reference
/// pose of one value per curve or none, and `bindingColumns` (the columns the clip's binding table
/// covers) within the curve count. The fault names what breaks the rules, null when none does.
const char* FindMuscleClipFault(const ClipMuscleConstant& muscleClip, uint64_t bindingColumns);
inline bool IsMuscleClipConsistent(const ClipMuscleConstant& muscleClip, uint64_t bindingColumns)
{
    return FindMuscleClipFault(muscleClip, bindingColumns) == nullptr;
}
