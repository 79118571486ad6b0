#pragma once
// The stored forms of a clip's keyed curve records in every transfer kind:
//     "QuaternionCurve"           "curve" (an "AnimationCurve" of "Quaternionf" keys), "path"
//     "Vector3Curve"              "curve" (of "Vector3f" keys), "path"
//     "FloatCurve"                "curve", "attribute", "path", "classID" ("Type*": the class's
//                                 persistent ID, −1 for none), "script" ("PPtr<MonoScript>")
//     "CompressedAnimationCurve"  "m_Path", "m_Times", "m_Values", "m_Slopes" (each a
//                                 "PackedBitVector" with its own members), "m_PreInfinity",
//                                 "m_PostInfinity"
// The binding hash is never stored; a read leaves it and each curve's evaluation cache invalid.
#include <cstdint>

#include "Runtime/Animation/Clips/ClipStoredReferences.h"
#include "Runtime/Animation/Clips/CompressedAnimationCurve.h"
#include "Runtime/Animation/Clips/CurveRecords.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferKind.h"

/// A read may have changed what the record binds to: its cached binding hash no longer holds.
template<class TransferFunction>
void ForgetBindingHashOnRead(TransferFunction&, uint32_t& hash)
{
    if constexpr (TransferFunction::kIsReading)
        hash = 0;
}

template<>
struct SerializeTraits<QuaternionCurve>
{
    static const char* GetTypeString() { return "QuaternionCurve"; }
    template<class TransferFunction>
    static void Transfer(QuaternionCurve& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.curve, "curve");
        transfer.Transfer(data.path, "path");
        ForgetBindingHashOnRead(transfer, data.hash);
    }
};

template<>
struct SerializeTraits<Vector3Curve>
{
    static const char* GetTypeString() { return "Vector3Curve"; }
    template<class TransferFunction>
    static void Transfer(Vector3Curve& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.curve, "curve");
        transfer.Transfer(data.path, "path");
        ForgetBindingHashOnRead(transfer, data.hash);
    }
};

template<>
struct SerializeTraits<FloatCurve>
{
    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    static void Transfer(FloatCurve& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.curve, "curve");
        transfer.Transfer(data.attribute, "attribute");
        transfer.Transfer(data.path, "path");
        TransferClassAsStoredID(transfer, data.classID, "classID");
        TransferInstanceIDAsReference<MonoScriptReference>(transfer, data.script, "script");
        ForgetBindingHashOnRead(transfer, data.hash);
    }
};

template<>
struct SerializeTraits<CompressedAnimationCurve>
{
    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    static void Transfer(CompressedAnimationCurve& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Path, "m_Path");
        transfer.Transfer(data.m_Times, "m_Times");
        transfer.Transfer(data.m_Values, "m_Values");
        transfer.Transfer(data.m_Slopes, "m_Slopes");
        transfer.Transfer(data.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(data.m_PostInfinity, "m_PostInfinity");
    }
};

// The curve (its key count and three codes) and the path's length.
template<>
inline constexpr size_t kTransferMinimumBytes<QuaternionCurve> = 16 + 4;
template<>
inline constexpr size_t kTransferMinimumBytes<Vector3Curve> = 16 + 4;
// The curve, two texts' lengths, the class ID and the script reference.
template<>
inline constexpr size_t kTransferMinimumBytes<FloatCurve> = 16 + 4 + 4 + 4 + 12;
// The path's length, the three vectors with no data (12, 8 and 20 bytes) and the two modes.
template<>
inline constexpr size_t kTransferMinimumBytes<CompressedAnimationCurve> = 4 + 12 + 8 + 20 + 8;
template<>
inline constexpr bool kTransferMayHoldReferences<QuaternionCurve> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<Vector3Curve> = false;
template<>
inline constexpr bool kTransferMayHoldReferences<CompressedAnimationCurve> = false;
