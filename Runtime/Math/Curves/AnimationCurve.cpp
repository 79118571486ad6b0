// The curve template's bodies, kept in one translation unit by concept and instantiated here for
// the three value types; users include AnimationCurve.h only.
#include "Runtime/Math/Curves/AnimationCurve.h"

#include "Runtime/Math/Curves/AnimationCurveKeys.inl"
#include "Runtime/Math/Curves/AnimationCurveEvaluation.inl"
#include "Runtime/Math/Curves/AnimationCurveComponents.inl"

// Compiles the curve cache, the curve class and the free functions for float, Vector3f and
// Quaternionf, so that other units can link to bodies they do not see. A further value type needs
// its own lines in each group below.
template struct AnimationCurveCache<float>;
template struct AnimationCurveCache<Vector3f>;
template struct AnimationCurveCache<Quaternionf>;
template class AnimationCurve<float>;
template class AnimationCurve<Vector3f>;
template class AnimationCurve<Quaternionf>;

// Instantiating a class does not instantiate its member templates, so each target type is listed
// by hand.
template void AnimationCurve<float>::CopyIntoComponent<Vector3f>(int, AnimationCurve<Vector3f>&, const Vector3f&) const;
template void AnimationCurve<float>::CopyIntoComponent<Quaternionf>(int, AnimationCurve<Quaternionf>&, const Quaternionf&) const;

// Free function templates are not covered by the class lines either; one added to the included
// bodies needs a line here.
#define QUELT_CURVE_FREE_FUNCTIONS(T)                                                                          \
    template T HermiteInterpolate<T>(const Keyframe<T>&, const Keyframe<T>&, float);                           \
    template bool IsSteppedSegment<T>(const Keyframe<T>&, const Keyframe<T>&);                                 \
    template void ApplySteppedSegment<T>(AnimationCurveCache<T>&, const Keyframe<T>&, const Keyframe<T>&);     \
    template T SteppedSplitValue<T>(const Keyframe<T>&, const Keyframe<T>&, const T&);                         \
    template T SteppedSplitSlope<T>(const Keyframe<T>&, const Keyframe<T>&, const T&);
QUELT_CURVE_FREE_FUNCTIONS(float)
QUELT_CURVE_FREE_FUNCTIONS(Vector3f)
QUELT_CURVE_FREE_FUNCTIONS(Quaternionf)
#undef QUELT_CURVE_FREE_FUNCTIONS
