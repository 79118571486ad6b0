#pragma once
// The key record of the curves and the per-value-type traits that let one curve template work on
// float, Vector3f and Quaternionf keys component by component.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

/// Component access of a curve value type: the number of float components and the component by index.
template<typename T>
struct CurveValueTraits;

template<>
struct CurveValueTraits<float>
{
    static constexpr int ComponentCount = 1;
    static float* ComponentPointer(float& value) { return &value; }
    static const float* ComponentPointer(const float& value) { return &value; }
    static float& Component(float& value, int) { return value; }
    static float Component(const float& value, int) { return value; }
    /// The value whose every component is 0.
    static constexpr float Zero() { return 0.0f; }
};

template<>
struct CurveValueTraits<Vector3f>
{
    static constexpr int ComponentCount = 3;
    static float* ComponentPointer(Vector3f& value) { return &value.x; }
    static const float* ComponentPointer(const Vector3f& value) { return &value.x; }
    static float& Component(Vector3f& value, int index) { return value[index]; }
    static float Component(const Vector3f& value, int index) { return value[index]; }
    /// The value whose every component is 0.
    static constexpr Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
};

template<>
struct CurveValueTraits<Quaternionf>
{
    static constexpr int ComponentCount = 4;
    static float* ComponentPointer(Quaternionf& value) { return &value.x; }
    static const float* ComponentPointer(const Quaternionf& value) { return &value.x; }
    static float& Component(Quaternionf& value, int index) { return value[index]; }
    static float Component(const Quaternionf& value, int index) { return value[index]; }
    /// All four components 0 (not the identity): the neutral value of sums and of an empty curve.
    static constexpr Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
};

/// One key of a curve: its time, its value and the slopes with which the curve arrives at and
/// leaves it (value units per time unit). A slope component of +infinity makes its segment stepped.
/// The fields and their order are the stored layout; nothing else may be added.
template<typename T>
struct Keyframe
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    /// Time 0, every component of value and slopes 0.
    constexpr Keyframe()
        : time(0.0f), value(CurveValueTraits<T>::Zero()), inSlope(CurveValueTraits<T>::Zero()), outSlope(CurveValueTraits<T>::Zero())
    {
    }
    /// A key at `time` holding `value`, both slopes 0.
    constexpr Keyframe(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(CurveValueTraits<T>::Zero()), outSlope(CurveValueTraits<T>::Zero())
    {
    }
    /// A key with all four fields given.
    constexpr Keyframe(float inTime, const T& inValue, const T& inIn, const T& inOut)
        : time(inTime), value(inValue), inSlope(inIn), outSlope(inOut)
    {
    }
};

static_assert(sizeof(Keyframe<float>) == 16, "a float key is time, value and two slopes");
static_assert(sizeof(Keyframe<Vector3f>) == 40, "a Vector3f key is 10 floats");
static_assert(sizeof(Keyframe<Quaternionf>) == 52, "a Quaternionf key is 13 floats");
