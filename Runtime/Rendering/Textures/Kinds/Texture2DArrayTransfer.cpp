// Texture2DArray's stored form, "Texture2DArray" version 1:
//   the base part, "m_Width", "m_Height", "m_Depth" (int, meta 16), "m_Format" (int),
//   "m_MipCount", "m_DataSize" (unsigned int, 16: the bytes of all elements), "m_TextureSettings",
//   "m_ColorSpace" (int), "m_IsReadable" (bool, aligned), "image data" (TypelessData, 1) and
//   "m_StreamData" (StreamingInfo).
// The stored geometry is checked as creation would check it, and "m_DataSize" and the inline byte
// count against the chain it describes, before any pixel memory is sized from them: a record that
// does not fit loads without pixel data and says what disagreed.
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Rendering/Textures/GLTextureSettingsTransfer.h"
#include "Runtime/Rendering/Textures/Kinds/ArrayTextureStoredForm.h"
#include "Runtime/Rendering/Textures/Kinds/Texture2DArray.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    int32_t mipCount = GetMipmapCount();
    uint32_t storedDataSize = uint32_t(m_Storage.dataSize);
    transfer.Transfer(m_Width, "m_Width", kArrayTextureMetaSize);
    transfer.Transfer(m_Height, "m_Height", kArrayTextureMetaSize);
    transfer.Transfer(m_Depth, "m_Depth", kArrayTextureMetaSize);
    TransferArrayFields(transfer, mipCount, storedDataSize);
    if constexpr (TransferFunction::kIsReading)
    {
        StoredArrayGeometry stored;
        stored.width = m_Width;
        stored.height = m_Height;
        stored.count = m_Depth;
        stored.maxCount = GetGpuCapabilities().maxTextureArraySlices;
        stored.format = m_Format;
        stored.mipCount = mipCount;
        stored.storedDataSize = storedDataSize;
        const bool fits = ReadArrayTexturePixels(transfer, *this, m_Storage, stored, "Texture2DArray");
        if (!fits)
            m_Width = m_Height = m_Depth = 0;
        SettleStoredGeometry(fits, mipCount, m_Width, m_Height);
    }
    else
        WriteArrayTexturePixels(transfer, *this, m_Storage);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Texture2DArray)
