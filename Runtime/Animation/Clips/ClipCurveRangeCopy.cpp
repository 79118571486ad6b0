/*
 * Cuts a time range out of a clip's curves and appends the pieces to another clip. The clip-level
 * function orders the two times, reads the source's sample rate and passes five lists through thin
 * typed functions to one shared template, which cuts each curve before copying the fields that say
 * what it animates. Nothing is emptied first, so repeated calls accumulate records. The clip-level
 * function also invalidates the destination's range at the end, which the per-list functions leave
 * to whoever calls them directly.
 */
#include "Runtime/Animation/Clips/ClipCurveRangeCopy.h"

#include <utility>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Math/Curves/CurveWrapMode.h"

namespace
{
// The range of `from` in `to`, clamped at both ends, with the loop key when asked for; false when
// the curve has no keys there.
template<typename T>
bool CopyCurveInRange(const AnimationCurve<T>& from, AnimationCurve<T>& to, bool addLoopFrame, float start, float end,
    float sampleRate)
{
    to.m_RotationOrder = from.m_RotationOrder;
    if (!from.ExtractRange(to, start, end))
        return false;
    to.m_PreInfinity = int32_t(CurveWrapMode::Clamp);
    to.m_PostInfinity = int32_t(CurveWrapMode::Clamp);
    // A rate of 0 would put the loop key at infinity, where no key may stand.
    if (addLoopFrame && sampleRate > 0.0f)
    {
        // Cutting 1 s to 3 s at 30 samples per second puts the loop key at 2 + 1/30, about 2.033
        // s, one sample after the range's end.
        to.AddLoopKey((end - start) + 1.0f / sampleRate);
        // A quaternion and its negation are the same rotation, but blending between opposite signs
        // takes the long way round.
        if constexpr (AnimationCurve<T>::kIsQuaternion)
            to.AlignLastQuaternionKey();
    }
    to.InvalidateCache();
    return true;
}

template<class Record>
void CopyRecordsInRange(const dynamic_array<Record>& source, bool addLoopFrame, dynamic_array<Record>& destination,
    float start, float end, float sampleRate)
{
    // Repeats the clip-level swap because the per-list functions can be called on their own with
    // the times reversed.
    if (start > end)
        std::swap(start, end);
    for (const Record& from : source)
    {
        Record copy;
        // The piece is built in a local record, so a curve without keys in the range leaves no
        // half-filled entry behind.
        if (!CopyCurveInRange(from.curve, copy.curve, addLoopFrame, start, end, sampleRate))
            continue;
        copy.path = from.path;
        // Rotation and Vector3 records have no attribute, so this block compiles only for record
        // types that do, here the float curves.
        if constexpr (requires { from.attribute; })
        {
            copy.attribute = from.attribute;
            copy.classID = from.classID;
            copy.script = from.script;
        }
        destination.push_back(std::move(copy));
    }
}
} // namespace

void CopyRotationCurvesInRange(const dynamic_array<QuaternionCurve>& source, bool addLoopFrame,
    dynamic_array<QuaternionCurve>& destination, float start, float end, float sampleRate)
{
    CopyRecordsInRange(source, addLoopFrame, destination, start, end, sampleRate);
}

void CopyVector3CurvesInRange(const dynamic_array<Vector3Curve>& source, bool addLoopFrame,
    dynamic_array<Vector3Curve>& destination, float start, float end, float sampleRate)
{
    CopyRecordsInRange(source, addLoopFrame, destination, start, end, sampleRate);
}

void CopyFloatCurvesInRange(const dynamic_array<FloatCurve>& source, bool addLoopFrame,
    dynamic_array<FloatCurve>& destination, float start, float end, float sampleRate)
{
    CopyRecordsInRange(source, addLoopFrame, destination, start, end, sampleRate);
}

void CopyClipCurvesInRange(AnimationClip& source, AnimationClip& destination, bool addLoopFrame, float start, float end)
{
    if (start > end)
        std::swap(start, end);
    const float rate = source.GetSampleRate();
    CopyRotationCurvesInRange(source.GetRotationCurves(), addLoopFrame, destination.GetRotationCurves(), start, end, rate);
    CopyVector3CurvesInRange(source.GetEulerCurves(), addLoopFrame, destination.GetEulerCurves(), start, end, rate);
    CopyVector3CurvesInRange(source.GetPositionCurves(), addLoopFrame, destination.GetPositionCurves(), start, end, rate);
    CopyVector3CurvesInRange(source.GetScaleCurves(), addLoopFrame, destination.GetScaleCurves(), start, end, rate);
    CopyFloatCurvesInRange(source.GetFloatCurves(), addLoopFrame, destination.GetFloatCurves(), start, end, rate);
    destination.InvalidateRange();
}
