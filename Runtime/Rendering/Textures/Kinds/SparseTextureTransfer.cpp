// SparseTexture's stored form, "SparseTexture" version 1, every field with meta flags 0:
//   the base part, "m_Width", "m_Height", "m_MipCount", "m_Format", "m_ColorSpace" (int) and
//   "m_TextureSettings". No pixels, tile size or created flag: reading describes a texture that
//   is not on the device, so one that was is deleted there first.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/Kinds/SparseTexture.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    if constexpr (TransferFunction::kIsReading)
        DeleteDeviceTexture();
    int32_t mipCount = GetMipmapCount();
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if constexpr (TransferFunction::kIsReading)
        SetMipCount(mipCount);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SparseTexture)
