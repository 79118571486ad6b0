#pragma once
// Fills a clip with the keys of another clip's curves that lie in a time range, as the legacy
// animation component does for a clip added with a first and last frame. Only the rotation,
// Euler, position, scale and float curves are copied; object-reference curves and compressed
// rotation curves never are. Main thread.
#include "Runtime/Animation/Clips/CurveRecords.h"

class AnimationClip;

/// Appends to `destination`'s five lists the keys of `source`'s curves between `start` and `end`
/// (swapped when given the other way round), shifted to begin at 0, both ends clamped. A curve
/// without keys in the range adds nothing. With `addLoopFrame` each copied curve ends with a key
/// at (end − start) + 1 / sample rate repeating its first key (a rotation kept on the hemisphere
/// of the key before it).
void CopyClipCurvesInRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float start, float end);

/// The per-list workers; `sampleRate` is the source clip's.
void CopyRotationCurvesInRange(const dynamic_array<QuaternionCurve>& source, bool addLoopFrame,
    dynamic_array<QuaternionCurve>& destination, float start, float end, float sampleRate);
void CopyVector3CurvesInRange(const dynamic_array<Vector3Curve>& source, bool addLoopFrame,
    dynamic_array<Vector3Curve>& destination, float start, float end, float sampleRate);
void CopyFloatCurvesInRange(const dynamic_array<FloatCurve>& source, bool addLoopFrame,
    dynamic_array<FloatCurve>& destination, float start, float end, float sampleRate);
