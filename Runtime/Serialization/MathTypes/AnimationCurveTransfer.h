#pragma once
// AnimationCurve fields: a curve is never an object of its own; its owner transfers it as a field
// of type "AnimationCurve" (class version 2), stored as
//     "m_Curve"          "vector" of "Keyframe" (version 2: "time", then "value", "inSlope",
//                        "outSlope" of the key's value type: "float", "Vector3f" or "Quaternionf")
//     "m_PreInfinity", "m_PostInfinity"   "int": CurveWrapMode codes
//     "m_RotationOrder"  "int"
// The binary form is the key count, the keys as their floats, then the three codes. Reads take the
// curve as stored (no sorting or checking of keys) except that a key count the object's bytes
// cannot hold is refused as corruption; every reading kind leaves the caches invalid. The field
// list is compiled for every kind and value type in AnimationCurveTransfer.cpp.
#include <cstddef>

#include "Runtime/Serialization/SerializeTraits.h"

template<typename T>
class AnimationCurve;
template<typename T>
struct Keyframe;
template<typename T>
class dynamic_array;
class TypeCheckedReadTransfer;

/// The curve's field list, run by each transfer kind; reading kinds end with InvalidateCache.
template<class TransferFunction, typename T>
void TransferAnimationCurve(TransferFunction& transfer, AnimationCurve<T>& curve);

/// The type-checked read of the open "m_Curve" field's key array: the stored count of keys, each
/// zero before its stored fields are read by name; keys unchanged when no array is stored or its
/// count is corrupt.
template<typename T>
void TransferKeyframes(TypeCheckedReadTransfer& transfer, dynamic_array<Keyframe<T>>& keys);

template<typename T>
struct SerializeTraits<AnimationCurve<T>>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    template<class TransferFunction>
    static void Transfer(AnimationCurve<T>& data, TransferFunction& transfer)
    {
        TransferAnimationCurve(transfer, data);
    }
};

// The key count and the three codes.
template<typename T>
inline constexpr size_t kTransferMinimumBytes<AnimationCurve<T>> = 16;
template<typename T>
inline constexpr bool kTransferMayHoldReferences<AnimationCurve<T>> = false;
