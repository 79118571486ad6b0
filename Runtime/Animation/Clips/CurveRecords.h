#pragma once
// The keyed curves of a clip, each with the relative path of the object it animates: rotation
// curves, position/scale/Euler curves, curves of any other float property, and curves of object
// references. The binding hash is a cache the legacy animation component fills when it binds the
// clip; it is copied with the record and never stored. Key arrays use the label DynamicArray.
#include <cstdint>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

struct TypeRecord;

struct QuaternionCurve
{
    core::string path{};
    AnimationCurveQuaternion curve;
    uint32_t hash = 0;
};

struct Vector3Curve
{
    core::string path{};
    AnimationCurveVector3 curve;
    uint32_t hash = 0;
};

struct FloatCurve
{
    core::string path{};
    /// The animated property or script field.
    core::string attribute{};
    /// The animated component or object class; null when none is set.
    const TypeRecord* classID = nullptr;
    /// Instance ID of the script when the class is a script behaviour, else 0.
    int32_t script = 0;
    AnimationCurveFloat curve;
    uint32_t hash = 0;
};

/// An object-reference key: the object (an instance ID, 0 for none) from `time` on.
struct PPtrKeyframe
{
    float time = 0.0f;
    int32_t value = 0;
};

struct PPtrCurve
{
    core::string path{};
    core::string attribute{};
    const TypeRecord* classID = nullptr;
    int32_t script = 0;
    /// In time order.
    dynamic_array<PPtrKeyframe> curve{kMemDynamicArray};
    uint32_t hash = 0;
};

// Arrays of records move them by byte copies: their texts and key arrays allow that.
template<>
struct IsByteRelocatable<QuaternionCurve> : std::true_type
{
};
template<>
struct IsByteRelocatable<Vector3Curve> : std::true_type
{
};
template<>
struct IsByteRelocatable<FloatCurve> : std::true_type
{
};
template<>
struct IsByteRelocatable<PPtrCurve> : std::true_type
{
};
