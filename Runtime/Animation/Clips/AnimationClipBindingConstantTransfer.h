#pragma once
// The stored form of a clip's binding table in every transfer kind: "genericBindings" as a vector
// of "GenericBinding" (class version 2, 28 bytes: path, attribute, script reference, typeID,
// customType, isPPtrCurve, padding to 4), then "pptrCurveMapping" as a vector of "PPtr<Object>".
// Version-1 bindings stored their class as "classID" ("Type*"): the type-checked read turns it into
// the class's persistent ID, −1 when the field is absent or names no registered class.
#include <cstdint>

#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"
#include "Runtime/Animation/Clips/ClipStoredReferences.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

constexpr int32_t kGenericBindingVersion = 2;

template<>
struct SerializeTraits<GenericBinding>
{
    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    static void Transfer(GenericBinding& data, TransferFunction& transfer)
    {
        transfer.SetVersion(kGenericBindingVersion);
        transfer.Transfer(data.path, "path");
        transfer.Transfer(data.attribute, "attribute");
        TransferInstanceIDAsReference(transfer, data.script, "script");
        bool readClassID = false;
        if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
        {
            if (transfer.IsVersionAtMost(1))
            {
                StoredClassID stored;
                transfer.Transfer(stored, "classID");
                const TypeRecord* type = FindStoredClass(stored.m_ID);
                data.typeID = type != nullptr ? type->persistentTypeID : -1;
                readClassID = true;
            }
        }
        if (!readClassID)
            transfer.Transfer(data.typeID, "typeID");
        transfer.Transfer(data.customType, "customType");
        transfer.Transfer(data.isPPtrCurve, "isPPtrCurve");
        transfer.Align();
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<GenericBinding> = 28;

template<>
struct SerializeTraits<AnimationClipBindingConstant>
{
    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    template<class TransferFunction>
    static void Transfer(AnimationClipBindingConstant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.genericBindings, "genericBindings");
        // The mapping holds instance IDs in memory and references in the stream.
        dynamic_array<ObjectReference> references(kMemTempAlloc);
        if constexpr (!TransferFunction::kIsReading)
        {
            references.resize_initialized(data.pptrCurveMapping.size());
            for (size_t i = 0; i < references.size(); ++i)
                references[i].m_InstanceID = data.pptrCurveMapping[i];
        }
        transfer.Transfer(references, "pptrCurveMapping");
        bool store = TransferFunction::kIsReading;
        if constexpr (TransferFunction::kIsReading)
            store = WasFieldRead(transfer);
        else if constexpr (TransferFunction::kKind == TransferKind::ReferenceRemap)
            store = transfer.IsWriteBack();
        if (store)
        {
            data.pptrCurveMapping.resize_uninitialized(references.size());
            for (size_t i = 0; i < references.size(); ++i)
                data.pptrCurveMapping[i] = references[i].m_InstanceID;
        }
    }
};
