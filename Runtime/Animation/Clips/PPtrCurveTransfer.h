#pragma once
// The stored form of a clip's object-reference curves in every transfer kind: "curve" (a vector of
// "PPtrKeyframe": the key time, then the object as a "PPtr<Object>", 16 bytes), "attribute",
// "path", "classID" (the animated class as its persistent ID, "Type*", −1 for none) and "script"
// ("PPtr<MonoScript>").
#include <cstdint>

#include "Runtime/Animation/Clips/ClipStoredReferences.h"
#include "Runtime/Animation/Clips/CurveRecordTransfer.h"
#include "Runtime/Animation/Clips/CurveRecords.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<PPtrKeyframe>
{
    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    static void Transfer(PPtrKeyframe& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        TransferInstanceIDAsReference(transfer, data.value, "value");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<PPtrKeyframe> = 16;

template<>
struct SerializeTraits<PPtrCurve>
{
    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction>
    static void Transfer(PPtrCurve& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.curve, "curve");
        transfer.Transfer(data.attribute, "attribute");
        transfer.Transfer(data.path, "path");
        TransferClassAsStoredID(transfer, data.classID, "classID");
        TransferInstanceIDAsReference<MonoScriptReference>(transfer, data.script, "script");
        ForgetBindingHashOnRead(transfer, data.hash);
    }
};
// Its key count, its two texts' lengths, the class ID and the script reference.
template<>
inline constexpr size_t kTransferMinimumBytes<PPtrCurve> = 4 + 4 + 4 + 4 + 12;

