#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"

#include <cstdint>
#include <type_traits>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/MathTypes/CheckedFieldRead.h"
#include "Runtime/Serialization/MathTypes/QuaternionTransfer.h"
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

namespace
{
constexpr int32_t kAnimationCurveVersion = 2;
constexpr int32_t kKeyframeVersion = 2;
} // namespace

// One key: its time and the value and slopes of the curve's value type, stored as exactly their
// floats, so that the binary kinds move a whole key array in one copy.
template<typename T>
struct SerializeTraits<Keyframe<T>>
{
    static const char* GetTypeString() { return "Keyframe"; }
    template<class TransferFunction>
    static void Transfer(Keyframe<T>& data, TransferFunction& transfer)
    {
        // Vector and rotation values are marked as such in the type tree, for tools that show them.
        constexpr uint32_t valueFlags = std::is_same_v<T, float> ? 0u : uint32_t(kTransferMetaVectorValue);
        transfer.SetVersion(kKeyframeVersion);
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.value, "value", valueFlags);
        transfer.Transfer(data.inSlope, "inSlope", valueFlags);
        transfer.Transfer(data.outSlope, "outSlope", valueFlags);
    }
};

template<typename T>
inline constexpr size_t kTransferMinimumBytes<Keyframe<T>> = sizeof(Keyframe<T>);
template<typename T>
inline constexpr bool kTransferMayHoldReferences<Keyframe<T>> = false;
template<typename T>
inline constexpr size_t kTransferPlainWordSize<Keyframe<T>> = 4;

namespace
{
// The key array as the checked array read sees it. Once a stored count is accepted, every key
// starts from zero, so a field that older keys lack reads as zero instead of as whatever the curve
// held at that index before (an owner's default curve, say).
template<typename T>
struct ZeroFilledKeys
{
    using value_type = Keyframe<T>;
    dynamic_array<Keyframe<T>>& keys;

    size_t size() const { return keys.size(); }
    Keyframe<T>& operator[](size_t index) { return keys[index]; }
};
} // namespace

template<typename T>
struct SerializeTraits<ZeroFilledKeys<T>>
{
    static void ResizeSTLStyleArray(ZeroFilledKeys<T>& data, size_t count)
    {
        data.keys.clear();
        data.keys.resize_initialized(count);
    }
};

template<typename T>
void TransferKeyframes(TypeCheckedReadTransfer& transfer, dynamic_array<Keyframe<T>>& keys)
{
    // The checked array read refuses a corrupt count (keys unchanged), and reads elements stored
    // without padding at their stored stride, each key's fields by name.
    ZeroFilledKeys<T> zeroFilled{keys};
    transfer.TransferSTLStyleArray(zeroFilled);
}

template<class TransferFunction, typename T>
void TransferAnimationCurve(TransferFunction& transfer, AnimationCurve<T>& curve)
{
    transfer.SetVersion(kAnimationCurveVersion);
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        ReadCheckedField(transfer, "m_Curve", SerializeTraits<typename AnimationCurve<T>::KeyArray>::GetTypeString(),
            &curve.m_Curve, [&] { TransferKeyframes(transfer, curve.m_Curve); });
    }
    else
    {
        transfer.Transfer(curve.m_Curve, "m_Curve", kTransferMetaHidden);
    }
    transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity", kTransferMetaHidden);
    transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity", kTransferMetaHidden);
    transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder", kTransferMetaHidden);
    if constexpr (TransferFunction::kIsReading)
        curve.InvalidateCache();
}

#define QUELT_INSTANTIATE_CURVE_TRANSFER(Kind) \
    template void TransferAnimationCurve<Kind, float>(Kind&, AnimationCurve<float>&); \
    template void TransferAnimationCurve<Kind, Vector3f>(Kind&, AnimationCurve<Vector3f>&); \
    template void TransferAnimationCurve<Kind, Quaternionf>(Kind&, AnimationCurve<Quaternionf>&);
QUELT_INSTANTIATE_CURVE_TRANSFER(BinaryStreamReadTransfer)
QUELT_INSTANTIATE_CURVE_TRANSFER(SwappedBinaryStreamReadTransfer)
QUELT_INSTANTIATE_CURVE_TRANSFER(BinaryStreamWriteTransfer)
QUELT_INSTANTIATE_CURVE_TRANSFER(SwappedBinaryStreamWriteTransfer)
QUELT_INSTANTIATE_CURVE_TRANSFER(PPtrRemapTransfer)
QUELT_INSTANTIATE_CURVE_TRANSFER(TypeTreeBuildTransfer)
QUELT_INSTANTIATE_CURVE_TRANSFER(TypeCheckedReadTransfer)
#undef QUELT_INSTANTIATE_CURVE_TRANSFER

template void TransferKeyframes<float>(TypeCheckedReadTransfer&, dynamic_array<Keyframe<float>>&);
template void TransferKeyframes<Vector3f>(TypeCheckedReadTransfer&, dynamic_array<Keyframe<Vector3f>>&);
template void TransferKeyframes<Quaternionf>(TypeCheckedReadTransfer&, dynamic_array<Keyframe<Quaternionf>>&);
