// Range extraction: the stretch of a curve between two times copied out as a curve of its own that
// starts at time 0. The cut ends become keys split from their segments (AnimationCurve::SplitSegment),
// so the extracted curve has the shape of the original over the range.
#include <cmath>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// Ends within this time of a key reuse that key instead of adding a split key beside it.
constexpr float kExtractKeyTolerance = 0.001f;

float ClampIntoRange(float time, float first, float last)
{
    return time < first ? first : (time > last ? last : time);
}
} // namespace

template<typename T>
bool AnimationCurve<T>::ExtractRange(AnimationCurve& target, float start, float end) const
{
    if (!HasFiniteRange())
        return false;
    // A NaN end has no place on the curve (and no segment to split): nothing is extracted.
    if (std::isnan(start) || std::isnan(end))
        return false;

    const auto [first, last] = GetRange();
    const float l = ClampIntoRange(start, first, last);
    const float o = ClampIntoRange(end, first, last);
    int m = FindClosestKeyIndex(l);
    int e = FindClosestKeyIndex(o);
    if (std::fabs(l - o) <= kExtractKeyTolerance)
        return false;
    // An end before the start would give keys out of time order, which every search relies on.
    if (o < l)
        return false;

    KeyArray keys(kMemDynamicArray);
    keys.reserve(static_cast<size_t>(e > m ? e - m : 0) + 3);

    // The start: key m when it lies on the cut, else the key split at the cut; m then names the
    // first original key after the start.
    if (std::fabs(l - m_Curve[m].time) <= kExtractKeyTolerance)
    {
        keys.push_back(m_Curve[m]);
        ++m;
    }
    else
    {
        // Strictly inside the range here, so the segment exists.
        const int segment = FindSegment(l);
        if (segment < 0)
            return false;
        keys.push_back(SplitSegment(m_Curve[segment], m_Curve[segment + 1], l));
        if (l > m_Curve[m].time)
            ++m;
    }

    // The end, likewise; e then names the first original key at or after the end.
    KeyframeType endKey;
    if (std::fabs(o - m_Curve[e].time) <= kExtractKeyTolerance)
    {
        endKey = m_Curve[e];
    }
    else
    {
        const int segment = FindSegment(o);
        if (segment < 0)
            return false;
        endKey = SplitSegment(m_Curve[segment], m_Curve[segment + 1], o);
        if (o > m_Curve[e].time)
            ++e;
    }

    for (int i = m; i < e; ++i)
        keys.push_back(m_Curve[i]);
    keys.push_back(endKey);

    // The requested start, not the clamped one, becomes 0: a range that begins before the curve
    // keeps the curve's later start.
    for (KeyframeType& key : keys)
        key.time -= start;

    if (!target.m_Curve.resize_uninitialized(keys.size()))
        return false;
    for (size_t i = 0; i < keys.size(); ++i)
        target.m_Curve[i] = keys[i];
    target.RemoveInvalidKeys();
    target.InvalidateCache();
    return target.HasFiniteRange();
}

template bool AnimationCurve<float>::ExtractRange(AnimationCurve<float>&, float, float) const;
template bool AnimationCurve<Vector3f>::ExtractRange(AnimationCurve<Vector3f>&, float, float) const;
template bool AnimationCurve<Quaternionf>::ExtractRange(AnimationCurve<Quaternionf>&, float, float) const;
