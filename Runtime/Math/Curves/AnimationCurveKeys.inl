// Key editing, wrap codes and slope rules of AnimationCurve. Included by AnimationCurve.cpp only,
// which instantiates the curve for its three value types.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace AnimationCurveDetail
{
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Neighbours closer in time than this give no secant (a slope across them would be meaningless).
inline constexpr float kSecantTimeGuard = 0.00001f;
// MoveKey keeps the old time when the new one lands this close to a remaining key.
inline constexpr float kMoveKeySnap = 0.00001f;

// ±infinity and NaN: all exponent bits set. Read from the bits, so it holds whatever the math flags.
inline bool IsNonFinite(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u;
}

// A bottom-up merge sort by key time that keeps keys of equal time in their order. Our own rather
// than the library's stable sort, whose temporary-buffer path some compilers reject as deprecated.
// Keys usually arrive sorted already, which the first pass finds without allocating.
template<typename KeyArray>
void StableSortByTime(KeyArray& keys)
{
    const size_t count = keys.size();
    size_t firstUnsorted = 1;
    while (firstUnsorted < count && !(keys[firstUnsorted].time < keys[firstUnsorted - 1].time))
        ++firstUnsorted;
    if (firstUnsorted >= count)
        return;
    KeyArray scratch(keys.GetMemoryLabel());
    if (!scratch.resize_uninitialized(count))
        return;
    auto* from = keys.data();
    auto* to = scratch.data();
    for (size_t width = 1; width < count; width *= 2)
    {
        for (size_t begin = 0; begin < count; begin += 2 * width)
        {
            const size_t middle = std::min(begin + width, count);
            const size_t end = std::min(begin + 2 * width, count);
            size_t left = begin, right = middle, out = begin;
            while (left < middle && right < end)
                to[out++] = from[right].time < from[left].time ? from[right++] : from[left++];
            while (left < middle)
                to[out++] = from[left++];
            while (right < end)
                to[out++] = from[right++];
        }
        std::swap(from, to);
    }
    if (from != keys.data())
        std::memcpy(static_cast<void*>(keys.data()), static_cast<const void*>(from), count * sizeof(*from));
}

template<typename T>
bool HasNonFiniteComponent(const T& value)
{
    for (int k = 0; k < CurveValueTraits<T>::ComponentCount; ++k)
    {
        if (IsNonFinite(CurveValueTraits<T>::Component(value, k)))
            return true;
    }
    return false;
}

// The secant slope over a time difference, 0 when the two keys are (nearly) at one time.
inline float GuardedSecant(float valueDelta, float timeDelta)
{
    return std::fabs(timeDelta) > kSecantTimeGuard ? valueDelta / timeDelta : 0.0f;
}

// First key whose time is not less than `time`.
template<typename Key>
const Key* LowerBoundByTime(const Key* begin, const Key* end, float time)
{
    return std::lower_bound(begin, end, time, [](const Key& key, float t) { return key.time < t; });
}

// First key whose time is greater than `time`.
template<typename Key>
const Key* UpperBoundByTime(const Key* begin, const Key* end, float time)
{
    return std::upper_bound(begin, end, time, [](float t, const Key& key) { return t < key.time; });
}

// Makes room at `index` (growing as appending does) and copies `key` in.
template<typename Key>
void InsertKey(dynamic_array<Key>& keys, size_t index, const Key& key)
{
    const Key copy = key;  // the key may live in the block that growing moves
    const size_t size = keys.size();
    if (keys.capacity() < size + 1)
        keys.reserve(std::max(keys.capacity() * 2, size + 1));
    if (!keys.resize_uninitialized(size + 1))
        return;
    std::memmove(static_cast<void*>(keys.data() + index + 1), static_cast<const void*>(keys.data() + index),
                 (size - index) * sizeof(Key));
    keys[index] = copy;
}

// Erases [first, last), moving the later keys down.
template<typename Key>
void EraseKeys(dynamic_array<Key>& keys, size_t first, size_t last)
{
    const size_t size = keys.size();
    if (first >= last || last > size)
        return;
    std::memmove(static_cast<void*>(keys.data() + first), static_cast<const void*>(keys.data() + last),
                 (size - last) * sizeof(Key));
    keys.resize_uninitialized(size - (last - first));
}
} // namespace AnimationCurveDetail

template<typename T>
AnimationCurveCache<T>::AnimationCurveCache()
    : segmentIndex(0), startTime(AnimationCurveDetail::kInfinity), endTime(0.0f), a(CurveValueTraits<T>::Zero()),
      b(CurveValueTraits<T>::Zero()), c(CurveValueTraits<T>::Zero()), d(CurveValueTraits<T>::Zero())
{
}

template<typename T>
void AnimationCurveCache<T>::Invalidate()
{
    segmentIndex = 0;
    startTime = AnimationCurveDetail::kInfinity;
}

template<typename T>
T AnimationCurveCache<T>::EvaluatePolynomial(float time) const
{
    const float t = time - startTime;
    return ((a * t + b) * t + c) * t + d;
}

template<typename T>
AnimationCurve<T>::AnimationCurve()
    : m_Curve(kMemDynamicArray), m_PreInfinity(static_cast<int32_t>(CurveWrapMode::Clamp)),
      m_PostInfinity(static_cast<int32_t>(CurveWrapMode::Clamp)), m_RotationOrder(kDefaultRotationOrder)
{
}

template<typename T>
AnimationCurve<T>::AnimationCurve(const KeyframeType* keys, int count) : AnimationCurve()
{
    SetKeys(keys, count);
}

template<typename T>
void AnimationCurve<T>::SetKeys(const KeyframeType* keys, int count)
{
    // Built apart, so keys taken from this curve itself stay readable while copying.
    KeyArray copy(m_Curve.GetMemoryLabel());
    if (count > 0 && copy.resize_uninitialized(static_cast<size_t>(count)))
        std::memcpy(static_cast<void*>(copy.data()), static_cast<const void*>(keys), copy.size() * sizeof(KeyframeType));
    m_Curve = std::move(copy);
    RemoveInvalidKeys();
    // Stable, so keys given at one time keep their order (and with it the step they describe).
    AnimationCurveDetail::StableSortByTime(m_Curve);
    InvalidateCache();
}

template<typename T>
void AnimationCurve<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template<typename T>
std::pair<float, float> AnimationCurve<T>::GetRange() const
{
    if (m_Curve.empty())
        return {AnimationCurveDetail::kInfinity, -AnimationCurveDetail::kInfinity};
    return {m_Curve.front().time, m_Curve.back().time};
}

template<typename T>
bool AnimationCurve<T>::HasFiniteRange() const
{
    return !m_Curve.empty() && !AnimationCurveDetail::IsNonFinite(m_Curve.front().time) &&
           !AnimationCurveDetail::IsNonFinite(m_Curve.back().time);
}

template<typename T>
int AnimationCurve<T>::AddKey(const KeyframeType& key)
{
    InvalidateCache();
    const KeyframeType* bound = AnimationCurveDetail::LowerBoundByTime(m_Curve.begin(), m_Curve.end(), key.time);
    // Not greater: the same time, or a NaN on either side, which has no place in the order.
    if (bound != m_Curve.end() && !(bound->time > key.time))
        return -1;
    const size_t index = static_cast<size_t>(bound - m_Curve.begin());
    AnimationCurveDetail::InsertKey(m_Curve, index, key);
    return static_cast<int>(index);
}

template<typename T>
int AnimationCurve<T>::AddKeyAt(float time, float value)
    requires kIsFloat
{
    const int index = AddKey(KeyframeType(time, value));
    if (index < 0)
        return -1;
    if (index > 0)
        ComputeSmoothSlope(index - 1, 0.0f);
    ComputeSmoothSlope(index, 0.0f);
    if (index + 1 < GetKeyCount())
        ComputeSmoothSlope(index + 1, 0.0f);
    return index;
}

template<typename T>
int AnimationCurve<T>::MoveKey(int index, const KeyframeType& key)
    requires kIsFloat
{
    KeyframeType moved = key;  // the key may be one of ours, which the removal overwrites
    const float oldTime = m_Curve[index].time;
    RemoveKeys(index, index + 1);

    const int n = GetKeyCount();
    const int segment = FindSegment(moved.time);
    if (segment >= 0)
    {
        auto isNear = [&](int keyIndex) { return std::fabs(moved.time - m_Curve[keyIndex].time) < AnimationCurveDetail::kMoveKeySnap; };
        bool snap = isNear(std::min(segment, n - 1)) || isNear(n - 1);
        if (segment > 0)
            snap = snap || isNear(std::min(segment - 1, n - 1));
        if (segment + 1 < n)
            snap = snap || isNear(std::min(segment + 1, n - 1));
        if (snap)
            moved.time = oldTime;
    }
    return AddKey(moved);
}

template<typename T>
int AnimationCurve<T>::ReplaceKey(int index, const KeyframeType& key)
    requires kIsFloat
{
    const int n = GetKeyCount();
    const bool afterPrevious = index == 0 || key.time > m_Curve[index - 1].time;
    const bool beforeNext = index + 1 >= n || key.time < m_Curve[index + 1].time;
    if (afterPrevious && beforeNext)
    {
        m_Curve[index] = key;
        InvalidateCache();
        return index;
    }
    const KeyframeType replacement = key;  // the key may be one of ours, which the removal overwrites
    RemoveKeys(index, index + 1);
    return AddKey(replacement);
}

template<typename T>
void AnimationCurve<T>::RemoveKeys(int first, int last)
{
    if (first >= 0 && first < last)
        AnimationCurveDetail::EraseKeys(m_Curve, static_cast<size_t>(first), static_cast<size_t>(last));
    InvalidateCache();
}

template<typename T>
void AnimationCurve<T>::RemoveInvalidKeys()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        const KeyframeType& key = m_Curve[i];
        if (AnimationCurveDetail::IsNonFinite(key.time) || AnimationCurveDetail::HasNonFiniteComponent(key.value))
            continue;
        if (kept != i)
            m_Curve[kept] = key;
        ++kept;
    }
    m_Curve.resize_uninitialized(kept);
}

template<typename T>
int AnimationCurve<T>::FindSegment(float time) const
{
    const auto [first, last] = GetRange();
    // Written as "strictly inside", so a NaN time is outside as well.
    if (!(first < time && time < last))
        return -1;
    const int n = GetKeyCount();
    const int bound = static_cast<int>(AnimationCurveDetail::LowerBoundByTime(m_Curve.begin(), m_Curve.end(), time) - m_Curve.begin());
    return std::max(0, std::min(bound - 1, n - 2));
}

template<typename T>
int AnimationCurve<T>::FindSegmentFromHint(int hint, float time) const
{
    const int n = GetKeyCount();
    // A hint from another curve (or an older key count) is no hint.
    if (hint >= 0 && hint < n)
    {
        const KeyframeType* k = m_Curve.data();
        if (time > k[hint].time)
        {
            if (hint + 3 < n)
            {
                if (time < k[hint + 1].time)
                    return hint;
                if (time < k[hint + 2].time)
                    return hint + 1;
                if (time < k[hint + 3].time)
                    return hint + 2;
            }
        }
        else if (hint >= 3)
        {
            if (time > k[hint - 1].time)
                return hint - 1;
            if (time > k[hint - 2].time)
                return hint - 2;
            if (time > k[hint - 3].time)
                return hint - 3;
        }
    }
    const int bound = static_cast<int>(AnimationCurveDetail::LowerBoundByTime(m_Curve.begin(), m_Curve.end(), time) - m_Curve.begin());
    return std::max(0, std::min(bound - 1, n - 2));
}

template<typename T>
int AnimationCurve<T>::FindClosestKeyIndex(float time) const
{
    const int n = GetKeyCount();
    const KeyframeType* bound = AnimationCurveDetail::LowerBoundByTime(m_Curve.begin(), m_Curve.end(), time);
    if (bound == m_Curve.end())
        return n - 1;
    const int i = static_cast<int>(bound - m_Curve.begin());
    const int j = std::max(i - 1, 0);
    return std::fabs(m_Curve[j].time - time) > std::fabs(m_Curve[i].time - time) ? i : j;
}

template<typename T>
void AnimationCurve<T>::ScaleTime(float factor)
    requires kIsFloat
{
    for (KeyframeType& key : m_Curve)
    {
        key.time *= factor;
        key.inSlope /= factor;
        key.outSlope /= factor;
    }
    InvalidateCache();
}

template<typename T>
void AnimationCurve<T>::SetPreInfinity(int32_t scriptCode)
{
    m_PreInfinity = ScriptWrapModeToCurveWrap(scriptCode);
    InvalidateCache();
}

template<typename T>
void AnimationCurve<T>::SetPostInfinity(int32_t scriptCode)
{
    m_PostInfinity = ScriptWrapModeToCurveWrap(scriptCode);
    InvalidateCache();
}

template<typename T>
int32_t AnimationCurve<T>::GetPreInfinity() const
{
    return CurveWrapToScriptWrapMode(m_PreInfinity);
}

template<typename T>
int32_t AnimationCurve<T>::GetPostInfinity() const
{
    return CurveWrapToScriptWrapMode(m_PostInfinity);
}

template<typename T>
void AnimationCurve<T>::SetSlopeFromNeighbours(int index, int prev, int next, float leftWeight, float rightWeight)
{
    KeyframeType& key = m_Curve[index];
    const KeyframeType& before = m_Curve[prev];
    const KeyframeType& after = m_Curve[next];
    const float leftTime = key.time - before.time;
    const float rightTime = after.time - key.time;
    for (int k = 0; k < Traits::ComponentCount; ++k)
    {
        const float v = Traits::Component(key.value, k);
        const float left = AnimationCurveDetail::GuardedSecant(v - Traits::Component(before.value, k), leftTime);
        const float right = AnimationCurveDetail::GuardedSecant(Traits::Component(after.value, k) - v, rightTime);
        const float slope = leftWeight * left + rightWeight * right;
        Traits::Component(key.inSlope, k) = slope;
        Traits::Component(key.outSlope, k) = slope;
    }
    InvalidateCache();
}

template<typename T>
void AnimationCurve<T>::SetSmoothSlope(int index, float bias)
{
    const int n = GetKeyCount();
    if (n < 2)
        return;
    if (index > 0 && index < n - 1)
    {
        SetSlopeFromNeighbours(index, index - 1, index + 1, (1.0f + bias) * 0.5f, (1.0f - bias) * 0.5f);
        return;
    }
    // An end key takes the secant to its only neighbour under the same time guard as a middle
    // key: a neighbour closer than 1e-5 (two keys at one time) leaves the end flat instead of
    // stepped, NaN or steep beyond use. (Left unguarded, the end keys' slopes would depend on
    // rounding at such a pair.)
    const int left = index == 0 ? 0 : n - 2;
    const KeyframeType& from = m_Curve[left];
    const KeyframeType& to = m_Curve[left + 1];
    const float timeDelta = to.time - from.time;
    KeyframeType& key = m_Curve[index];
    for (int k = 0; k < Traits::ComponentCount; ++k)
    {
        const float slope = AnimationCurveDetail::GuardedSecant(
            Traits::Component(to.value, k) - Traits::Component(from.value, k), timeDelta);
        Traits::Component(key.inSlope, k) = slope;
        Traits::Component(key.outSlope, k) = slope;
    }
    InvalidateCache();
}

template<typename T>
void AnimationCurve<T>::ComputeSmoothSlope(int index, float bias)
    requires kIsFloat
{
    SetSmoothSlope(index, bias);
}

template<typename T>
void AnimationCurve<T>::ComputeSmoothSlope(int index)
    requires kIsQuaternion
{
    SetSmoothSlope(index, 0.0f);
}

template<typename T>
void AnimationCurve<T>::SmoothTangents(int index, float weight)
    requires kIsFloat
{
    ComputeSmoothSlope(index, weight);
}

template<typename T>
void AnimationCurve<T>::ComputeClampedAutoSlope(int index, float bias)
    requires kIsFloat
{
    const int n = GetKeyCount();
    if (n < 2)
        return;
    KeyframeType& key = m_Curve[index];
    float slope = 0.0f;
    if (index > 0 && index < n - 1)
    {
        const KeyframeType& before = m_Curve[index - 1];
        const KeyframeType& after = m_Curve[index + 1];
        const float dx1 = key.time - before.time;
        const float dx2 = after.time - key.time;
        const float dy1 = key.value - before.value;
        const float dy2 = after.value - key.value;
        const float m1 = AnimationCurveDetail::GuardedSecant(dy1, dx1);
        const float m2 = AnimationCurveDetail::GuardedSecant(dy2, dx2);
        const float m = AnimationCurveDetail::GuardedSecant(dy1 + dy2, dx1 + dx2);
        // Only a key on a strictly rising or strictly falling stretch gets a slope: extremes and
        // flat sides stay flat, so the curve never overshoots its keys.
        const bool monotone = (m1 > 0.0f && m2 > 0.0f) || (m1 < 0.0f && m2 < 0.0f);
        if (monotone)
        {
            const float sum = dy1 + dy2;
            const float g = (1.0f + bias) / 2.0f * sum;
            const float e = (1.0f - bias) / 2.0f * sum;
            const bool eUsable = std::fabs(e) > AnimationCurveDetail::kSecantTimeGuard;
            if (std::fabs(dy1) >= std::fabs(g))
                slope = (1.0f - (eUsable ? (dy1 - g) / e : 0.0f)) * m;
            else if (std::fabs(e) > std::fabs(dy1))
                slope = (eUsable ? dy1 / e : 0.0f) * m;
            else
                slope = m;
        }
    }
    key.inSlope = slope;
    key.outSlope = slope;
    InvalidateCache();
}

template<typename T>
void AnimationCurve<T>::ComputeLoopSmoothSlope(int index, float bias)
{
    const int n = GetKeyCount();
    if (n < 2)
        return;
    // The last key closes the loop back to the first, so key 0's left neighbour is the one before
    // the last and the last key's right neighbour is key 1 (plain time differences, negative there).
    const int prev = index > 0 ? index - 1 : n - 2;
    const int next = index < n - 1 ? index + 1 : 1;
    SetSlopeFromNeighbours(index, prev, next, (1.0f + bias) * 0.5f, (1.0f - bias) * 0.5f);
}

template<typename T>
void AnimationCurve<T>::AddLoopKey(float time)
{
    if (!HasFiniteRange())
        return;
    const KeyframeType& first = m_Curve.front();
    AddKey(KeyframeType(time, first.value, first.outSlope, first.outSlope));  // a refusal leaves the loop as it is
    ComputeLoopSmoothSlope(0, 0.0f);
    ComputeLoopSmoothSlope(GetKeyCount() - 1, 0.0f);
}

template<typename T>
void AnimationCurve<T>::SetLinearSegmentSlopes(int index)
    requires kIsFloat
{
    if (GetKeyCount() < 2)
        return;
    KeyframeType& left = m_Curve[index];
    KeyframeType& right = m_Curve[index + 1];
    const float slope = (left.value - right.value) / (left.time - right.time);
    left.outSlope = slope;
    right.inSlope = slope;
}

template<typename T>
void AnimationCurve<T>::MakeLinear()
    requires kIsFloat
{
    for (int i = 0; i + 1 < GetKeyCount(); ++i)
        SetLinearSegmentSlopes(i);
}
