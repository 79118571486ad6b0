/*
 * Builds and frees a clip table made of several allocator blocks: the record, its array of
 * entries, and the arrays the entries point to. Creation publishes the array only once its entries
 * are constructed, so an empty set has a zero count and a null array. Destruction relies on that
 * count to walk the entries.
 */
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"

#include <cstring>
#include <new>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Values/ValueArray.h"

AnimationSet* CreateAnimationSet(uint32_t clipCount, BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(AnimationSet), 8);
    if (memory == nullptr)
        return nullptr;
    AnimationSet* set = new (memory) AnimationSet();
    if (clipCount == 0)
        return set;
    void* entries = allocator.Allocate(sizeof(AnimationSetClip) * size_t(clipCount), 8);
    if (entries == nullptr)
    {
        // Gives the record back, so a failed second allocation leaves nothing allocated.
        allocator.Deallocate(memory);
        return nullptr;
    }
    AnimationSetClip* clips = static_cast<AnimationSetClip*>(entries);
    for (uint32_t i = 0; i < clipCount; ++i)
        new (&clips[i]) AnimationSetClip();
    set->m_ClipCount = clipCount;
    set->m_Clips = clips;
    return set;
}

void DestroyAnimationSet(AnimationSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        ClipValueBindings& b = set->m_Clips[i].m_Bindings;
        for (int16_t* array : {b.m_PositionBindings, b.m_QuaternionBindings, b.m_EulerBindings, b.m_RotationOrders,
                 b.m_ScaleBindings, b.m_FloatBindings, b.m_IntBindings})
            allocator.Deallocate(array);
    }
    // The entries go only after the loop, which reads the array pointers out of them.
    allocator.Deallocate(set->m_Clips);
    DestroyValueArrayConstant(set->m_ValueConstant, allocator);
    allocator.Deallocate(set);
}
