/*
 * Converts a binding's index into a muscle-clip column by adding up the widths of the bindings
 * before it; the total is that same sum run to the end.
 */
#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"

namespace
{
constexpr uint32_t kTransformPosition = 1;
constexpr uint32_t kTransformRotation = 2;
constexpr uint32_t kTransformEuler = 4;
} // namespace

uint32_t GetBindingColumnCount(const GenericBinding& binding)
{
    if (binding.typeID != kClipTransformClassID)
        return 1;
    if (binding.attribute == kTransformRotation)
        return 4;
    // Rotation has already returned, so this range leaves position, scale (3) and Euler.
    if (binding.attribute >= kTransformPosition && binding.attribute <= kTransformEuler)
        return 3;
    return 1;
}

uint64_t AnimationClipBindingConstant::CountColumns() const
{
    return GetFirstColumn(genericBindings.size());
}

uint64_t AnimationClipBindingConstant::GetFirstColumn(size_t index) const
{
    uint64_t columns = 0;
    // For a position, a rotation and a float binding, index 2 gives 3 + 4 = 7. An index past the
    // end gives the total, 8.
    for (size_t i = 0; i < index && i < genericBindings.size(); ++i)
        columns += GetBindingColumnCount(genericBindings[i]);
    return columns;
}

void AnimationClipBindingConstant::Clear()
{
    genericBindings.clear();
    genericBindings.shrink_to_fit();
    pptrCurveMapping.clear();
    pptrCurveMapping.shrink_to_fit();
}
