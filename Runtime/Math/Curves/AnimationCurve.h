#pragma once
// AnimationCurve: a value that changes over time, given by keys in time order. Between two keys the
// curve is a cubic Hermite segment through both values with the keys' slopes; before the first and
// after the last key the wrap codes apply. One template serves float keys (the script API's curve
// and almost every engine curve), Vector3f keys (position, scale and Euler-angle curves of clips)
// and Quaternionf keys (rotation curves); all three are explicitly instantiated in
// AnimationCurve.cpp, so users include this header only.
//
// Usage: build a curve with AddKey (or from a key array), set the wrap codes, then Evaluate. Each
// curve keeps the last evaluated segment as a polynomial per entry point, so evaluating inside one
// segment again costs one cubic. Every edit of keys or wrap codes drops those caches.
//
// Threads: a curve is a plain value. Evaluating through the curve's own caches writes them, so such
// a curve serves one thread at a time; a caller that evaluates one curve from several threads
// passes a cache per thread. Keys must not change while any thread evaluates.
#include <cstdint>
#include <type_traits>  // which value types an operation exists for
#include <utility>      // std::pair of the range

#include "Runtime/Math/Curves/CurveWrapMode.h"
#include "Runtime/Math/Curves/Keyframe.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

/// The polynomial of one evaluated segment: for start time ≤ T < end time the curve's value is
/// ((a·t + b)·t + c)·t + d with t = T − start time. Invalid while the start time is +infinity.
template<typename T>
struct AnimationCurveCache
{
    /// Left key of the cached segment; also where the next segment search starts.
    int32_t segmentIndex;
    float startTime;
    float endTime;
    T a;
    T b;
    T c;
    T d;

    /// An invalid cache: segment 0, start +infinity, end time and coefficients 0.
    AnimationCurveCache();
    /// Makes the cache invalid (segment 0, start +infinity); the rest is left as it is.
    void Invalidate();
    /// True when `time` lies in [start time, end time).
    bool Contains(float time) const { return startTime <= time && time < endTime; }
    /// The cached polynomial at `time` (Horner form, per component).
    T EvaluatePolynomial(float time) const;
};

template<typename T>
class AnimationCurve
{
public:
    using value_type = T;
    using KeyframeType = Keyframe<T>;
    using Cache = AnimationCurveCache<T>;
    using KeyArray = dynamic_array<KeyframeType>;
    using Traits = CurveValueTraits<T>;

    static constexpr bool kIsFloat = std::is_same_v<T, float>;
    static constexpr bool kIsQuaternion = std::is_same_v<T, Quaternionf>;

    /// No keys, both wrap codes Clamp, rotation order ZXY, both caches invalid.
    AnimationCurve();
    /// A curve of copies of the keys, invalid ones removed and the rest sorted by time.
    AnimationCurve(const KeyframeType* keys, int count);

    // ---- Keys ---------------------------------------------------------------------------------

    /// Replaces the keys by copies of `keys`: keys with a non-finite time or value are dropped, the
    /// rest are sorted by time (equal times are kept, in their given order); the caches are dropped.
    void SetKeys(const KeyframeType* keys, int count);
    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    /// Key `index`; the caller keeps the index below the key count.
    const KeyframeType& GetKey(int index) const { return m_Curve[index]; }
    /// The keys. A caller that writes through the non-const form calls InvalidateCache afterwards
    /// and keeps the keys in non-decreasing time order.
    const KeyArray& GetKeys() const { return m_Curve; }
    KeyArray& GetKeys() { return m_Curve; }

    /// Makes both caches invalid.
    void InvalidateCache();
    /// (first key time, last key time); (+infinity, −infinity) without keys.
    std::pair<float, float> GetRange() const;
    /// True when the curve has keys and both ends of its range are finite.
    bool HasFiniteRange() const;

    /// Inserts a copy of `key` in time order and returns its index; −1 (nothing changed) when a key
    /// already has that time. The caches are dropped in both cases.
    int AddKey(const KeyframeType& key);
    /// Inserts (time, value) with zero slopes, then smooths it and its neighbours (bias 0); −1 when
    /// a key already has that time.
    int AddKeyAt(float time, float value)
        requires kIsFloat;
    /// Replaces key `index` by `key` in time order and returns its new index; a new time within
    /// 1e-5 of a remaining key inside the range keeps the old time; −1 when the key is refused.
    int MoveKey(int index, const KeyframeType& key)
        requires kIsFloat;
    /// Replaces key `index`: in place when the time stays strictly between its neighbours,
    /// otherwise by removing it and adding `key` (returns the new index or −1).
    int ReplaceKey(int index, const KeyframeType& key)
        requires kIsFloat;
    /// Erases keys [first, last).
    void RemoveKeys(int first, int last);
    /// Erases every key whose time or value (any component) is infinite or NaN; slopes are not
    /// tested and the caches are left to the caller.
    void RemoveInvalidKeys();

    /// Segment [i, i+1] holding `time` strictly inside the key range; −1 at or outside the ends.
    int FindSegment(float time) const;
    /// The segment of `time` searched from a previous result (−1 for none), clamped into [0, n − 2].
    int FindSegmentFromHint(int hint, float time) const;
    /// The key nearest in time (a tie goes to the earlier key); −1 without keys.
    int FindClosestKeyIndex(float time) const;

    /// Multiplies every time by `factor` and divides every slope by it.
    void ScaleTime(float factor)
        requires kIsFloat;

    // ---- Wrap codes (script codes in, script codes out) ----------------------------------------

    void SetPreInfinity(int32_t scriptCode);
    void SetPostInfinity(int32_t scriptCode);
    int32_t GetPreInfinity() const;
    int32_t GetPostInfinity() const;

    // ---- Slopes -------------------------------------------------------------------------------

    /// Key `index` gets one slope in and out: the mean of its two secants weighted by bias (+1 the
    /// left secant only, −1 the right one); an end key the secant to its neighbour (0 for two keys
    /// at one time). A middle key's neighbour less than 1e-5 away in time contributes 0. Nothing
    /// with fewer than two keys.
    void ComputeSmoothSlope(int index, float bias)
        requires kIsFloat;
    /// The same rule with bias 0, per component.
    void ComputeSmoothSlope(int index)
        requires kIsQuaternion;
    /// Script entry point of ComputeSmoothSlope.
    void SmoothTangents(int index, float weight)
        requires kIsFloat;
    /// A smooth slope that never overshoots: 0 at the ends, at extremes and on flat sides.
    void ComputeClampedAutoSlope(int index, float bias)
        requires kIsFloat;
    /// As ComputeSmoothSlope's middle-key rule for a curve whose last key closes a loop back to the
    /// first: key 0's left neighbour is key n − 2, the last key's right neighbour key 1.
    void ComputeLoopSmoothSlope(int index, float bias);
    /// Adds a key at `time` repeating the first key, then loop-smooths the first and last key.
    void AddLoopKey(float time);
    /// Straight-line slopes for segment [index, index + 1]; the caches are kept.
    void SetLinearSegmentSlopes(int index)
        requires kIsFloat;
    /// Straight-line slopes for every segment; the caches are kept.
    void MakeLinear()
        requires kIsFloat;
    /// Puts the last key into its predecessor's hemisphere and loop-smooths its slopes.
    void AlignLastQuaternionKey()
        requires kIsQuaternion;

    // ---- Evaluation ---------------------------------------------------------------------------

    /// The value at `time` with the wrap codes applied; `cache` null uses the curve's own
    /// evaluation cache. Zero without keys or with a non-finite key range.
    T Evaluate(float time, Cache* cache = nullptr) const;
    /// The value at `time` with the end values held outside the range; `cache` null uses the
    /// curve's own clamped cache. Zero without keys.
    T EvaluateClamped(float time, Cache* cache = nullptr) const;
    /// The value at the wrapped time from the two keys of its segment, filling no cache.
    T EvaluateWithoutCache(float time) const;
    /// `time` mapped into the key range by the wrap codes (needs at least one key).
    float WrapTime(float time) const;
    /// Fills `cache` with the polynomial of segment [left, right] shifted in time by `offset`.
    void CalculateCacheSegment(Cache& cache, int left, int right, float offset) const;
    /// Key indices of the segment for `time` in [first, last], searched from the cache's segment;
    /// at the last key's time both are n − 1.
    void FindSegmentForEvaluation(const Cache& cache, float time, int& left, int& right) const;
    const Cache& GetEvaluationCache() const { return m_Cache; }
    const Cache& GetClampedCache() const { return m_ClampCache; }

    // ---- Structure ----------------------------------------------------------------------------

    /// The key on the segment from `left` to `right` at `time`, with the cubic's value and
    /// derivative there, so that inserting it keeps the curve's shape (a stepped segment stays
    /// stepped on both sides).
    static KeyframeType SplitSegment(const KeyframeType& left, const KeyframeType& right, float time);
    /// Replaces target's keys by this curve's keys between `start` and `end`, shifted so that
    /// `start` becomes 0; true when the result has keys and a finite range. Defined in
    /// CurveSplitting.cpp.
    bool ExtractRange(AnimationCurve& target, float start, float end) const;
    /// Makes `target` carry this float curve in component `component` (0..2 for Vector3f, 0..3
    /// for Quaternionf); target's other components keep their shape, and target gains a key
    /// wherever this curve has one. Keys created for an empty target start as `defaultValue`.
    template<typename Target>
    void CopyIntoComponent(int component, AnimationCurve<Target>& target, const Target& defaultValue) const
        requires kIsFloat;

private:
    // Caches first: evaluation touches them and the start of the key array together.
    mutable Cache m_Cache;
    mutable Cache m_ClampCache;

    // Key `index` gets leftWeight × its secant from `prev` plus rightWeight × its secant to `next`
    // as both slopes, per component; a secant over less than 1e-5 in time counts as 0.
    void SetSlopeFromNeighbours(int index, int prev, int next, float leftWeight, float rightWeight);
    // The smooth-slope rule for any value type (an end key's secant is 0 only where it is not finite).
    void SetSmoothSlope(int index, float bias);
    // Fills a cache with the constant `value` over [start, end).
    static void FillConstantCache(Cache& cache, float start, float end, const T& value);

public:
    // The stored state, in its stored order. Code that writes these directly calls InvalidateCache.
    /// The keys, in non-decreasing time order.
    KeyArray m_Curve;
    /// `CurveWrapMode` code before the first key.
    int32_t m_PreInfinity;
    /// `CurveWrapMode` code after the last key.
    int32_t m_PostInfinity;
    /// `RotationOrder` of an Euler-angle curve; the curve itself never reads it.
    int32_t m_RotationOrder;
};

/// The Hermite segment from `left` to `right` at `time`; a zero-length segment gives the left
/// value. Not stepped: callers apply the stepping rule.
template<typename T>
T HermiteInterpolate(const Keyframe<T>& left, const Keyframe<T>& right, float time);
/// True when the segment from `left` to `right` is stepped: a +infinity in left's outSlope or
/// right's inSlope (for Quaternionf in any of the eight components).
template<typename T>
bool IsSteppedSegment(const Keyframe<T>& left, const Keyframe<T>& right);
/// The stepping rule applied to a filled cache: a stepped segment (per component for Vector3f,
/// whole for Quaternionf) becomes the constant left value.
template<typename T>
void ApplySteppedSegment(AnimationCurveCache<T>& cache, const Keyframe<T>& left, const Keyframe<T>& right);
/// The interpolated value with the stepping rule applied to it.
template<typename T>
T SteppedSplitValue(const Keyframe<T>& left, const Keyframe<T>& right, const T& value);
/// The split slope with the stepping rule applied: +infinity where the segment steps.
template<typename T>
T SteppedSplitSlope(const Keyframe<T>& left, const Keyframe<T>& right, const T& slope);

extern template struct AnimationCurveCache<float>;
extern template struct AnimationCurveCache<Vector3f>;
extern template struct AnimationCurveCache<Quaternionf>;
extern template class AnimationCurve<float>;
extern template class AnimationCurve<Vector3f>;
extern template class AnimationCurve<Quaternionf>;

using AnimationCurveFloat = AnimationCurve<float>;
using AnimationCurveVector3 = AnimationCurve<Vector3f>;
using AnimationCurveQuaternion = AnimationCurve<Quaternionf>;
