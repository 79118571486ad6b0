#pragma once
// The stored form of a clip event in every transfer kind: "time", "functionName", "data",
// "objectReferenceParameter" ("PPtr<Object>"), "floatParameter", "intParameter",
// "messageOptions".
#include <cstdint>

#include "Runtime/Animation/Clips/AnimationEvent.h"
#include "Runtime/Animation/Clips/ClipStoredReferences.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<AnimationEvent>
{
    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    static void Transfer(AnimationEvent& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.time, "time");
        transfer.Transfer(data.functionName, "functionName");
        transfer.Transfer(data.data, "data");
        TransferInstanceIDAsReference(transfer, data.objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(data.floatParameter, "floatParameter");
        transfer.Transfer(data.intParameter, "intParameter");
        transfer.Transfer(data.messageOptions, "messageOptions");
    }
};
// The time, two texts' lengths, the reference and the three numbers.
template<>
inline constexpr size_t kTransferMinimumBytes<AnimationEvent> = 4 + 4 + 4 + 12 + 4 + 4 + 4;
