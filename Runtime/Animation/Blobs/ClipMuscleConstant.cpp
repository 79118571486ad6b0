/*
 * Builds a muscle clip in allocator memory, tells which of its curve slots are fed and checks the
 * record against the clip it holds. The slot queries share one scan of the index array, so they
 * answer from the slots alone and never look at the clip. The fault check starts with the clip
 * blob, takes the curve count from it for the later comparisons, and returns at the first broken
 * rule.
 */
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"

#include <new>

#include "Runtime/Animation/Blobs/BlobAllocator.h"

namespace
{
// Slots 0 to 6 are the motion channels (position x, y, z and rotation x, y, z, w), 7 to 13 the
// root channels.
constexpr uint32_t kMotionSlotsBegin = 0;
constexpr uint32_t kRootSlotsBegin = 7;
constexpr uint32_t kRootSlotsEnd = 14;

bool AnySlotSet(const StaticVector<int32_t, ClipMuscleConstant::kCurveSlotCount>& slots, uint32_t begin, uint32_t end)
{
    for (uint32_t i = begin; i < end; ++i)
        if (slots[i] != -1)
            return true;
    return false;
}
} // namespace

ClipMuscleConstant::ClipMuscleConstant()
{
    HumanPoseClear(m_DeltaPose);
    // Curve 0 is a valid target, so an unused slot needs −1 rather than zero.
    for (int32_t& slot : m_IndexArray)
        slot = -1;
}

bool ClipMuscleConstant::HasHumanCurves() const
{
    return AnySlotSet(m_IndexArray, 0, kCurveSlotCount);
}

bool ClipMuscleConstant::HasMotionCurves() const
{
    return AnySlotSet(m_IndexArray, kMotionSlotsBegin, kRootSlotsBegin);
}

bool ClipMuscleConstant::HasRootCurves() const
{
    return AnySlotSet(m_IndexArray, kRootSlotsBegin, kRootSlotsEnd);
}

ClipMuscleConstant* CreateClipMuscleConstant(BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), 16);
    return memory != nullptr ? new (memory) ClipMuscleConstant() : nullptr;
}

const char* FindMuscleClipFault(const ClipMuscleConstant& muscleClip, uint64_t bindingColumns)
{
    const Clip* clip = muscleClip.m_Clip.Get();
    if (clip != nullptr)
    {
        if (const char* fault = FindClipCurveFault(*clip))
            return fault;
    }
    // Without a clip the count is 0, so the record passes only with every slot −1, no deltas, no
    // reference pose and no binding columns.
    const uint64_t curves = clip != nullptr ? clip->GetCurveCount() : 0;
    for (int32_t slot : muscleClip.m_IndexArray)
        if (slot < -1 || (slot >= 0 && uint64_t(slot) >= curves))
            return "a muscle slot names a curve the clip does not have";
    if (muscleClip.m_ValueArrayDelta.size() != curves)
        return "the value deltas are not one per curve";
    const uint32_t reference = muscleClip.m_ValueArrayReferencePose.size();
    if (reference != 0 && reference != curves)
        return "the reference pose is not one value per curve";
    if (bindingColumns > curves)
        return "the binding table covers more columns than the clip has curves";
    return nullptr;
}
