// Evaluation of AnimationCurve: the cached segment polynomial, the wrap codes, the uncached path
// and the Hermite building blocks, with the key that splits a segment. Included by
// AnimationCurve.cpp only.
#include <algorithm>
#include <cmath>

namespace AnimationCurveDetail
{
// A segment shorter than this is given this length in the cached path, so that its polynomial
// stays finite.
inline constexpr float kMinimumSegmentLength = 0.0001f;
// A clamped value before the range is cached over this much time before the evaluated time.
inline constexpr float kClampCacheLeadTime = 1000.0f;
// Beyond these parameters a split key is the end key's value with flat slopes.
inline constexpr float kSplitParameterMargin = 0.00001f;
// Below this segment length the split slope is the fixed steep value.
inline constexpr float kSplitMinimumLength = 1.7453293e-7f;
inline constexpr float kSplitSteepSlope = 5729578.0f;

// Stepping is decided per component for Vector3f; the quaternion is one rotation and steps whole.
template<typename T>
inline constexpr bool kStepsPerComponent = !std::is_same_v<T, Quaternionf>;

template<typename T>
bool IsSteppedComponent(const Keyframe<T>& left, const Keyframe<T>& right, int k)
{
    // Exactly +infinity: −infinity and NaN do not step.
    return CurveValueTraits<T>::Component(left.outSlope, k) == kInfinity ||
           CurveValueTraits<T>::Component(right.inSlope, k) == kInfinity;
}

// Clamps a wrapped time into [first, last]; a NaN (a range of zero length) becomes `first`.
inline float ClampIntoRange(float time, float first, float last)
{
    if (!(time >= first))
        return first;
    return time > last ? last : time;
}

// Repeat's wrapped time, clamped into the range so that rounding cannot leave it.
inline float RepeatTime(float time, float first, float last)
{
    const float range = last - first;
    const float u = time - first;
    return ClampIntoRange(u - std::floor(u / range) * range + first, first, last);
}
// Moves the cache's start to `start` (later than the current one), keeping the polynomial's
// values: with s the shift, p(t + s) = a'·t³ + b'·t² + c'·t + d' per component.
template<typename T>
void RebaseCache(AnimationCurveCache<T>& cache, float start)
{
    using Traits = CurveValueTraits<T>;
    const float s = start - cache.startTime;
    for (int k = 0; k < Traits::ComponentCount; ++k)
    {
        const float a = Traits::Component(cache.a, k);
        const float b = Traits::Component(cache.b, k);
        const float c = Traits::Component(cache.c, k);
        const float d = Traits::Component(cache.d, k);
        Traits::Component(cache.d, k) = ((a * s + b) * s + c) * s + d;
        Traits::Component(cache.c, k) = (3.0f * a * s + 2.0f * b) * s + c;
        Traits::Component(cache.b, k) = 3.0f * a * s + b;
    }
    cache.startTime = start;
}
} // namespace AnimationCurveDetail

template<typename T>
bool IsSteppedSegment(const Keyframe<T>& left, const Keyframe<T>& right)
{
    for (int k = 0; k < CurveValueTraits<T>::ComponentCount; ++k)
    {
        if (AnimationCurveDetail::IsSteppedComponent(left, right, k))
            return true;
    }
    return false;
}

template<typename T>
void ApplySteppedSegment(AnimationCurveCache<T>& cache, const Keyframe<T>& left, const Keyframe<T>& right)
{
    using Traits = CurveValueTraits<T>;
    if constexpr (AnimationCurveDetail::kStepsPerComponent<T>)
    {
        for (int k = 0; k < Traits::ComponentCount; ++k)
        {
            if (!AnimationCurveDetail::IsSteppedComponent(left, right, k))
                continue;
            Traits::Component(cache.a, k) = 0.0f;
            Traits::Component(cache.b, k) = 0.0f;
            Traits::Component(cache.c, k) = 0.0f;
            Traits::Component(cache.d, k) = Traits::Component(left.value, k);
        }
    }
    else if (IsSteppedSegment(left, right))
    {
        cache.a = cache.b = cache.c = Traits::Zero();
        cache.d = left.value;
    }
}

template<typename T>
T SteppedSplitValue(const Keyframe<T>& left, const Keyframe<T>& right, const T& value)
{
    using Traits = CurveValueTraits<T>;
    if constexpr (AnimationCurveDetail::kStepsPerComponent<T>)
    {
        T result = value;
        for (int k = 0; k < Traits::ComponentCount; ++k)
        {
            if (AnimationCurveDetail::IsSteppedComponent(left, right, k))
                Traits::Component(result, k) = Traits::Component(left.value, k);
        }
        return result;
    }
    else
    {
        return IsSteppedSegment(left, right) ? left.value : value;
    }
}

template<typename T>
T SteppedSplitSlope(const Keyframe<T>& left, const Keyframe<T>& right, const T& slope)
{
    // Per component for every value type: only the stepping components keep stepping.
    using Traits = CurveValueTraits<T>;
    T result = slope;
    for (int k = 0; k < Traits::ComponentCount; ++k)
    {
        if (AnimationCurveDetail::IsSteppedComponent(left, right, k))
            Traits::Component(result, k) = AnimationCurveDetail::kInfinity;
    }
    return result;
}

template<typename T>
T HermiteInterpolate(const Keyframe<T>& left, const Keyframe<T>& right, float time)
{
    const float dx = right.time - left.time;
    float t = 0.0f;
    T m0 = CurveValueTraits<T>::Zero();
    T m1 = CurveValueTraits<T>::Zero();
    if (dx != 0.0f)
    {
        t = (time - left.time) / dx;
        m0 = left.outSlope * dx;
        m1 = right.inSlope * dx;
    }
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h11 = t3 - t2;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    return h00 * left.value + h10 * m0 + h11 * m1 + h01 * right.value;
}

template<typename T>
void AnimationCurve<T>::FillConstantCache(Cache& cache, float start, float end, const T& value)
{
    cache.startTime = start;
    cache.endTime = end;
    cache.a = cache.b = cache.c = Traits::Zero();
    cache.d = value;
}

template<typename T>
void AnimationCurve<T>::CalculateCacheSegment(Cache& cache, int left, int right, float offset) const
{
    const KeyframeType& l = m_Curve[left];
    const KeyframeType& r = m_Curve[right];
    cache.segmentIndex = left;
    cache.startTime = l.time + offset;
    cache.endTime = r.time + offset;

    const float dx = std::max(AnimationCurveDetail::kMinimumSegmentLength, r.time - l.time);
    const float k = 1.0f / (dx * dx);
    for (int c = 0; c < Traits::ComponentCount; ++c)
    {
        const float dy = Traits::Component(r.value, c) - Traits::Component(l.value, c);
        const float m1 = Traits::Component(l.outSlope, c);
        const float m2 = Traits::Component(r.inSlope, c);
        Traits::Component(cache.a, c) = (dx * m1 + m2 * dx - dy - dy) * k / dx;
        Traits::Component(cache.b, c) = (dy + dy + dy - dx * m1 - dx * m1 - m2 * dx) * k;
        Traits::Component(cache.c, c) = m1;
        Traits::Component(cache.d, c) = Traits::Component(l.value, c);
    }
    ApplySteppedSegment(cache, l, r);
}

template<typename T>
void AnimationCurve<T>::FindSegmentForEvaluation(const Cache& cache, float time, int& left, int& right) const
{
    const int n = GetKeyCount();
    const int last = n - 1;
    const int h = cache.segmentIndex;
    const KeyframeType* k = m_Curve.data();
    // Time usually moves a little from one evaluation to the next: try the segments beside the
    // cached one before searching. A segment index past the keys (a cache of another curve) is no hint.
    if (h >= 0 && h < n)
    {
        if (time > k[h].time)
        {
            for (int step = 1; step <= 3; ++step)
            {
                if (h + step < n && time < k[h + step].time)
                {
                    left = h + step - 1;
                    right = std::min(h + step, last);
                    return;
                }
            }
        }
        else
        {
            for (int step = 0; step <= 2; ++step)
            {
                if (h - step >= 0 && time >= k[h - step].time)
                {
                    left = h - step;
                    right = std::min(h - step + 1, last);
                    return;
                }
            }
        }
    }
    const int bound = static_cast<int>(AnimationCurveDetail::UpperBoundByTime(m_Curve.begin(), m_Curve.end(), time) - m_Curve.begin());
    // The callers search inside the key range only; the lower clamp keeps a stray time on a key.
    left = std::max(bound - 1, 0);
    right = std::min(bound, last);
}

template<typename T>
T AnimationCurve<T>::Evaluate(float time, Cache* cache) const
{
    const int n = GetKeyCount();
    if (n == 1)
        return m_Curve[0].value;
    Cache& c = cache != nullptr ? *cache : m_Cache;
    if (c.Contains(time))
        return c.EvaluatePolynomial(time);
    if (n == 0)
        return Traits::Zero();
    const auto [first, last] = GetRange();
    if (AnimationCurveDetail::IsNonFinite(first) || AnimationCurveDetail::IsNonFinite(last))
        return Traits::Zero();

    int left = 0;
    int right = 0;
    if (time >= last || time < first)
    {
        const bool after = time >= last;
        const auto mode = static_cast<CurveWrapMode>(after ? m_PostInfinity : m_PreInfinity);
        if (mode == CurveWrapMode::Clamp)
        {
            // An infinite time has no place in a cache (its polynomial would take 0 times infinity):
            // it holds the end key's value and leaves the cache for the finite times around it.
            if (AnimationCurveDetail::IsNonFinite(time))
                return after ? m_Curve[n - 1].value : m_Curve[0].value;
            if (after)
                FillConstantCache(c, last, AnimationCurveDetail::kInfinity, m_Curve[n - 1].value);
            else
                FillConstantCache(c, time - AnimationCurveDetail::kClampCacheLeadTime, first, m_Curve[0].value);
        }
        else if (mode == CurveWrapMode::Repeat)
        {
            // The cache covers the repetition of the segment that holds `time`.
            const float wrapped = AnimationCurveDetail::RepeatTime(time, first, last);
            FindSegmentForEvaluation(c, wrapped, left, right);
            CalculateCacheSegment(c, left, right, time - wrapped);
            // The shift by time - wrapped is rounded, so the repetition may reach a little into
            // the key range; a later time there must not take the repetition's value instead of
            // its own. The cache is cut back to the range's edge: before the range its end moves,
            // after it its start moves and the polynomial is re-based on the new start.
            if (after && c.startTime < last)
                AnimationCurveDetail::RebaseCache(c, last);
            else if (!after && c.endTime > first)
                c.endTime = first;
        }
        else
        {
            return EvaluateWithoutCache(time);
        }
    }
    else
    {
        FindSegmentForEvaluation(c, time, left, right);
        CalculateCacheSegment(c, left, right, 0.0f);
    }
    return c.EvaluatePolynomial(time);
}

template<typename T>
T AnimationCurve<T>::EvaluateClamped(float time, Cache* cache) const
{
    const int n = GetKeyCount();
    if (n == 1)
        return m_Curve[0].value;
    Cache& c = cache != nullptr ? *cache : m_ClampCache;
    if (c.Contains(time))
        return c.EvaluatePolynomial(time);
    // Without keys there is nothing to hold: zero, as Evaluate gives, instead of reading past the keys.
    if (n == 0)
        return Traits::Zero();
    const float first = m_Curve[0].time;
    const float last = m_Curve[n - 1].time;
    if (time > last)
    {
        if (AnimationCurveDetail::IsNonFinite(time))
            return m_Curve[n - 1].value;
        FillConstantCache(c, last, AnimationCurveDetail::kInfinity, m_Curve[n - 1].value);
    }
    else if (time < first)
    {
        if (AnimationCurveDetail::IsNonFinite(time))
            return m_Curve[0].value;
        FillConstantCache(c, time - AnimationCurveDetail::kClampCacheLeadTime, first, m_Curve[0].value);
    }
    else
    {
        // At the last key's time this is the zero-length segment of the last key: its value.
        int left = 0;
        int right = 0;
        FindSegmentForEvaluation(c, time, left, right);
        CalculateCacheSegment(c, left, right, 0.0f);
    }
    return c.EvaluatePolynomial(time);
}

template<typename T>
float AnimationCurve<T>::WrapTime(float time) const
{
    const float first = m_Curve[0].time;
    const float last = m_Curve[GetKeyCount() - 1].time;
    int32_t code;
    if (time < first)
        code = m_PreInfinity;
    else if (time > last)
        code = m_PostInfinity;
    else
        return time;

    const auto mode = static_cast<CurveWrapMode>(code);
    if (mode == CurveWrapMode::Clamp)
        return time < first ? first : last;
    const float range = last - first;
    const float u = time - first;
    if (mode == CurveWrapMode::PingPong)
    {
        const float c = u - std::floor(u / (2.0f * range)) * 2.0f * range - range;
        return range - std::fabs(c) + first;
    }
    return u - std::floor(u / range) * range + first;
}

template<typename T>
T AnimationCurve<T>::EvaluateWithoutCache(float time) const
{
    const int n = GetKeyCount();
    if (n == 0)
        return Traits::Zero();
    // Rounding in the wrap can land a hair outside the keys, where the search has no segment.
    const float wrapped = AnimationCurveDetail::ClampIntoRange(WrapTime(time), m_Curve[0].time, m_Curve[n - 1].time);
    int left = 0;
    int right = 0;
    FindSegmentForEvaluation(m_Cache, wrapped, left, right);
    const KeyframeType& l = m_Curve[left];
    const KeyframeType& r = m_Curve[right];
    return SteppedSplitValue(l, r, HermiteInterpolate(l, r, wrapped));
}

template<typename T>
typename AnimationCurve<T>::KeyframeType AnimationCurve<T>::SplitSegment(const KeyframeType& left, const KeyframeType& right, float time)
{
    // A flat segment: the left key itself serves at any time.
    bool flat = true;
    for (int k = 0; k < Traits::ComponentCount && flat; ++k)
    {
        flat = Traits::Component(left.value, k) == Traits::Component(right.value, k) &&
               Traits::Component(left.outSlope, k) == 0.0f && Traits::Component(left.inSlope, k) == 0.0f;
    }
    if (flat)
        return KeyframeType(time, left.value, left.inSlope, left.outSlope);

    const float dx = right.time - left.time;
    const float t = (time - left.time) / dx;
    if (t < -AnimationCurveDetail::kSplitParameterMargin)
        return KeyframeType(time, left.value);
    if (t > 1.0f + AnimationCurveDetail::kSplitParameterMargin)
        return KeyframeType(time, right.value);

    // The derivative of the segment's cubic at t.
    T slope = Traits::Zero();
    const float t2 = t * t;
    for (int k = 0; k < Traits::ComponentCount; ++k)
    {
        float s = AnimationCurveDetail::kSplitSteepSlope;
        if (dx > AnimationCurveDetail::kSplitMinimumLength)
        {
            s = ((6.0f * t2 - 6.0f * t) * Traits::Component(left.value, k) +
                 (3.0f * t2 - 4.0f * t + 1.0f) * Traits::Component(left.outSlope, k) * dx +
                 (3.0f * t2 - 2.0f * t) * Traits::Component(right.inSlope, k) * dx +
                 (-6.0f * t2 + 6.0f * t) * Traits::Component(right.value, k)) / dx;
        }
        Traits::Component(slope, k) = s;
    }
    slope = SteppedSplitSlope(left, right, slope);
    const T value = SteppedSplitValue(left, right, HermiteInterpolate(left, right, time));
    return KeyframeType(time, value, slope, slope);
}
