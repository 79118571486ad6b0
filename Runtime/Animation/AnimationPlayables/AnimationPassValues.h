#pragma once
// What the animation playables' passes read of the Animator's settings and of the pass input
// alike: the root transform's three value indices and the values that complete a blend (the
// input's override, else the Animator's defaults).
#include "Runtime/Animation/Avatar/AnimatorOutputEvaluation.h"
#include "Runtime/Animation/Values/ValueArrayBlending.h"

inline ValueTransformIndices PassRootIndices(const AnimatorEvaluationSettings& settings)
{
    return ValueTransformIndices{settings.rootPositionIndex, settings.rootRotationIndex, settings.rootScaleIndex};
}

inline const ValueArray* PassDefaults(const AnimatorEvaluationSettings& settings, const AnimatorPassContext& context)
{
    return context.blendDefaults != nullptr ? context.blendDefaults : settings.defaultValues;
}
