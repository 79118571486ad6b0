#pragma once
// The stored form of a texture reference that sprite records keep as a bare instance ID
// ("PPtr<Texture2D>"): moved through StoredReference, written back when reading found it and when
// a reference remap writes back.
#include <cstdint>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/StoredReference.h"

class PPtrRemapTransfer;

struct SpriteTextureReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Texture2D>";
};

template<class TransferFunction>
void TransferSpriteTextureReference(TransferFunction& transfer, int32_t& instanceID, const char* name)
{
    StoredReference<SpriteTextureReferenceNames> reference;
    reference.m_InstanceID = instanceID;
    transfer.Transfer(reference, name);
    if constexpr (TransferFunction::kIsReading)
    {
        if (WasFieldRead(transfer))
            instanceID = reference.m_InstanceID;
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        if (transfer.IsWriteBack())
            instanceID = reference.m_InstanceID;
    }
}
