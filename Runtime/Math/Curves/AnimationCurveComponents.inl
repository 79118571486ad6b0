// What the vector curves add: the sign alignment of the last rotation key and the assembly of a
// vector curve from float curves, one component at a time. Included by AnimationCurve.cpp only.
#include <cmath>

namespace AnimationCurveDetail
{
// Keys of two curves closer in time than this are taken as one key time.
inline constexpr float kComponentKeyTimeMatch = 0.000002f;
} // namespace AnimationCurveDetail

template<typename T>
void AnimationCurve<T>::AlignLastQuaternionKey()
    requires kIsQuaternion
{
    const int n = GetKeyCount();
    if (n < 2)
        return;
    Quaternionf& last = m_Curve[n - 1].value;
    if (Dot(m_Curve[n - 2].value, last) < 0.0f)
        last = -last;
    ComputeLoopSmoothSlope(n - 1, 0.0f);
}

template<typename T>
template<typename Target>
void AnimationCurve<T>::CopyIntoComponent(int component, AnimationCurve<Target>& target, const Target& defaultValue) const
    requires kIsFloat
{
    using TargetKey = Keyframe<Target>;
    using TargetTraits = CurveValueTraits<Target>;
    constexpr float kMatch = AnimationCurveDetail::kComponentKeyTimeMatch;

    // The wrap codes travel with component 0, through the script codes, which keep every code.
    if (component == 0)
    {
        target.SetPreInfinity(GetPreInfinity());
        target.SetPostInfinity(GetPostInfinity());
    }

    const int sourceCount = GetKeyCount();
    auto writeComponent = [component](TargetKey& key, const KeyframeType& from) {
        TargetTraits::Component(key.value, component) = from.value;
        TargetTraits::Component(key.inSlope, component) = from.inSlope;
        TargetTraits::Component(key.outSlope, component) = from.outSlope;
    };

    typename AnimationCurve<Target>::KeyArray& targetKeys = target.GetKeys();
    if (targetKeys.empty())
    {
        if (sourceCount > 0 && targetKeys.resize_uninitialized(static_cast<size_t>(sourceCount)))
        {
            for (int i = 0; i < sourceCount; ++i)
            {
                targetKeys[i] = TargetKey(m_Curve[i].time, defaultValue);
                writeComponent(targetKeys[i], m_Curve[i]);
            }
        }
        target.InvalidateCache();
        target.m_RotationOrder = m_RotationOrder;
        return;
    }

    // Give the target a key at every key time of this curve; keys inserted on a target segment
    // keep that segment's shape in the components already there.
    int hint = 0;
    for (int i = 0; i < sourceCount; ++i)
    {
        const float time = m_Curve[i].time;
        if (target.GetKeyCount() > 1 && target.HasFiniteRange())
        {
            const int segment = target.FindSegmentFromHint(hint, time);
            hint = segment;
            const TargetKey& left = targetKeys[segment];
            const TargetKey& right = targetKeys[segment + 1];
            if (std::fabs(time - left.time) > kMatch && std::fabs(time - right.time) > kMatch)
            {
                target.AddKey(AnimationCurve<Target>::SplitSegment(left, right, time));
                hint = 0;
            }
        }
        else
        {
            TargetKey copy = targetKeys[0];
            copy.time = time;
            target.AddKey(copy);
        }
    }

    // Then write this curve, as a key at each target time, into the component.
    const bool usable = sourceCount > 1 && HasFiniteRange();
    int sourceHint = 0;
    for (size_t i = 0; i < targetKeys.size(); ++i)
    {
        TargetKey& key = targetKeys[i];
        KeyframeType from(key.time, 0.0f);
        if (!usable)
        {
            from.value = sourceCount == 1 ? m_Curve[0].value : 0.0f;
        }
        else
        {
            const int segment = FindSegmentFromHint(sourceHint, key.time);
            sourceHint = segment;
            const KeyframeType& left = m_Curve[segment];
            const KeyframeType& right = m_Curve[segment + 1];
            if (std::fabs(key.time - left.time) <= kMatch)
                from = left;
            else if (std::fabs(key.time - right.time) <= kMatch)
                from = right;
            else
                from = SplitSegment(left, right, key.time);
        }
        writeComponent(key, from);
    }
    target.InvalidateCache();
}
