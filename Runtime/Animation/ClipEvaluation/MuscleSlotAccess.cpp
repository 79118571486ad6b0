/*
 * Creates and frees muscle clip records, and reads a pose or a mask by slot number. Slots form
 * consecutive ranges: motion, root, goals, muscles, left fingers, right fingers and translation.
 * Both lookups test the range ends in rising order, so each test needs only an upper bound, and a
 * change to the slot layout must reach both.
 */
#include "Runtime/Animation/ClipEvaluation/MuscleSlotAccess.h"

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"

ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, BlobAllocator& allocator)
{
    ClipMuscleConstant* constant = CreateClipMuscleConstant(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_Clip = clip;
    const uint64_t curves = clip != nullptr ? clip->GetCurveCount() : 0;
    // The count is checked before it is narrowed to 32 bits, as a larger one would wrap to a small
    // array. A null clip gives a count of 0.
    if (curves > UINT32_MAX || !AllocateBlobArray(constant->m_ValueArrayDelta, uint32_t(curves), allocator))
    {
        allocator.Deallocate(constant);
        return nullptr;
    }
    return constant;
}

void DestroyClipMuscleConstant(ClipMuscleConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    // The arrays go first because their pointers live in the record. The clip it refers to is not
    // freed.
    allocator.Deallocate(constant->m_ValueArrayReferencePose.data());
    allocator.Deallocate(constant->m_ValueArrayDelta.data());
    allocator.Deallocate(constant);
}

// The order is that of a transform's seven slots: translation x, y, z, then quaternion x, y, z, w.
float XformComponent(const Xform& x, int32_t index)
{
    switch (index)
    {
        case 0: return x.t.x;
        case 1: return x.t.y;
        case 2: return x.t.z;
        case 3: return x.q.x;
        case 4: return x.q.y;
        case 5: return x.q.z;
        case 6: return x.q.w;
        default: return 0.0f;
    }
}

float Float3Component(const BlobFloat3& v, int32_t index)
{
    return index == 0 ? v.x : (index == 1 ? v.y : (index == 2 ? v.z : 0.0f));
}

float HumanPoseValueBySlot(const HumanPose& pose, const Xform& motion, int32_t slot)
{
    if (slot < 0 || slot >= kMuscleBindingSlotCount)
        return 0.0f;
    if (slot < kMuscleBindingRootBegin)
        return XformComponent(motion, slot);
    if (slot < kMuscleBindingGoalBegin)
        return XformComponent(pose.m_RootX, slot - kMuscleBindingRootBegin);
    if (slot < kMuscleBindingMuscleBegin)
    {
        // Seven slots per goal: offset 16 is goal 2, component 2, its translation z.
        const int32_t goal = (slot - kMuscleBindingGoalBegin) / 7;
        return XformComponent(pose.m_GoalArray[goal].m_X, (slot - kMuscleBindingGoalBegin) % 7);
    }
    if (slot < kMuscleBindingLeftFingerBegin)
        return pose.m_DoFArray[slot - kMuscleBindingMuscleBegin];
    if (slot < kMuscleBindingRightFingerBegin)
        return pose.m_LeftHandPose.m_DoFArray[slot - kMuscleBindingLeftFingerBegin];
    if (slot < kMuscleBindingTDoFBegin)
        return pose.m_RightHandPose.m_DoFArray[slot - kMuscleBindingRightFingerBegin];
    // Three slots per entry: offset 7 is entry 2, component 1, its y.
    const int32_t tdof = slot - kMuscleBindingTDoFBegin;
    return Float3Component(pose.m_TDoFArray[tdof / 3], tdof % 3);
}

bool HumanPoseMaskBitBySlot(const HumanPoseMask& mask, int32_t slot)
{
    if (slot < 0 || slot >= kMuscleBindingSlotCount)
        return false;
    // Motion slots have no mask bit and always pass.
    if (slot < kMuscleBindingRootBegin)
        return true;
    if (slot < kMuscleBindingGoalBegin)
        return mask.Test(kHumanPoseMaskRootBit);
    // The seven slots of a goal share one bit, whereas each muscle has its own and a whole hand
    // shares one.
    if (slot < kMuscleBindingMuscleBegin)
        return mask.Test(kHumanPoseMaskGoalBit + uint32_t(slot - kMuscleBindingGoalBegin) / 7);
    if (slot < kMuscleBindingLeftFingerBegin)
        return mask.Test(uint32_t(slot - kMuscleBindingMuscleBegin) + kHumanPoseMaskMuscleBit);
    if (slot < kMuscleBindingRightFingerBegin)
        return mask.Test(kHumanPoseMaskLeftHandBit);
    if (slot < kMuscleBindingTDoFBegin)
        return mask.Test(kHumanPoseMaskRightHandBit);
    return mask.Test(kHumanPoseMaskTDoFBit + uint32_t(slot - kMuscleBindingTDoFBegin) / 3);
}
