#pragma once
// A controller's table of clips: per clip its muscle clip and the bindings of its curves to the
// controller's value layout (arrays the entry owns, filled by the animator's binding code), with
// the layout itself. Made and freed through the caller's allocator; one thread at a time.
#include <cstdint>

#include "Runtime/Animation/Values/ClipValueBindings.h"

class BlobAllocator;
struct ClipMuscleConstant;
struct ValueArrayConstant;

struct AnimationSetClip
{
    const ClipMuscleConstant* m_Clip = nullptr;
    int32_t m_ClipIndex = 0;
    /// The leading curves of the clip that must be evaluated.
    int32_t m_CurveCount = 0;
    /// The seven binding arrays are the entry's; the int table is not.
    ClipValueBindings m_Bindings;
};

struct AnimationSet
{
    uint32_t m_ClipCount = 0;
    AnimationSetClip* m_Clips = nullptr;
    ValueArrayConstant* m_ValueConstant = nullptr;
    /// Set by the animator's binding code (the second to 4).
    int32_t m_FirstIndex = -1;
    int32_t m_SecondIndex = -1;
    /// Set by the binding code when a clip needs it.
    bool m_Flag = false;
};
static_assert(sizeof(AnimationSetClip) == 80 && sizeof(AnimationSet) == 40, "the clip table's records");

/// Entries zeroed; null when the allocator has no room.
AnimationSet* CreateAnimationSet(uint32_t clipCount, BlobAllocator& allocator);
/// Frees every entry's binding arrays, the entries, the value layout and the record; null does nothing.
void DestroyAnimationSet(AnimationSet* set, BlobAllocator& allocator);
